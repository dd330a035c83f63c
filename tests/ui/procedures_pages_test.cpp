// The pages "Auto Tuning" and "Lookup Table" while a run goes on: what the
// core's passes put into the form model reaches the widgets (status, progress,
// results, hints, the Download button once a table has loaded), and a PNG of
// each page is written for people to look at.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "window_fixture.h"

namespace qrm {
namespace {

class ProcedurePagesTest : public test::WindowTest {};

TEST_F(ProcedurePagesTest, AutoTuningPageDuringARun) {
  on_core([this] {
    FormModel& form = core->form();
    form.label("label_AutoTune_Status").set_text("Acquiring Data...");
    form.progress_bar("progressBar_AutoTune").set_value(63);
    form.label("label_ATune_Hint").set_text("Please set 'Output Enable' to 'Static ON'");
    form.label("label_AutoTune_Kp").set_text("38.197 %/°C");
    form.label("label_AutoTune_Ti").set_text("8.400 s");
    form.label("label_AutoTune_2a").set_text("0.800 °C");
  });
  test::bring_to_front(*window, "tabPage_AutoTuning");
  EXPECT_EQ(widget<QLabel>("label_AutoTune_Status")->text(), "Acquiring Data...");
  EXPECT_EQ(widget<QProgressBar>("progressBar_AutoTune")->value(), 63);
  EXPECT_EQ(widget<QLabel>("label_AutoTune_Kp")->text(), QString::fromUtf8("38.197 %/°C"));
  EXPECT_EQ(widget<QLabel>("label_ATune_Hint")->text(), "Please set 'Output Enable' to 'Static ON'");
  EXPECT_EQ(widget<QLabel>("label_AutoTune_SlowTi")->text(), "N/A");
  EXPECT_TRUE(window->grab().save(QString::fromStdString(test::shots_dir() + "/auto_tuning_run.png")));
}

TEST_F(ProcedurePagesTest, LookupTablePageDuringADownload) {
  EXPECT_FALSE(widget<QPushButton>("button_LUT_Download")->isEnabled());
  on_core([this] {
    core->lookup_tables().load_text(
        "Instruction;Field 1;Field "
        "2\r\nTABLE_INFO;START;1\r\nWAIT;TIME;1000\r\nTABLE_INFO;END;1\r\nEOF;;\r\n");
    FormModel& form = core->form();
    form.progress_bar("progressBar_LUT_Download").set_value(42);
    form.label("label_LUT_Download_Info").set_text("Downloading...");
    form.label("label_LUT1_Status").set_text("Executing Line 3");
    form.label("label_LUT_Hint2").set_text("Please set 'Output Enable' to 'Live OFF/ON'");
  });
  test::bring_to_front(*window, "tabPage_LUT");
  EXPECT_TRUE(widget<QPushButton>("button_LUT_Download")->isEnabled());
  EXPECT_EQ(widget<QProgressBar>("progressBar_LUT_Download")->value(), 42);
  EXPECT_EQ(widget<QLabel>("label_LUT_Download_Info")->text(), "Downloading...");
  EXPECT_EQ(widget<QLabel>("label_LUT1_Status")->text(), "Executing Line 3");
  EXPECT_EQ(widget<QLabel>("label_LUT2_Status")->text(), "N/A");
  EXPECT_TRUE(window->grab().save(QString::fromStdString(test::shots_dir() + "/lookup_table_run.png")));
}

}  // namespace
}  // namespace qrm
