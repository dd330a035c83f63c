// What a new user met on a laptop and on a maximised desktop window: a
// cut-off IP address, Auto Tuning columns that jump with the status text, a
// long log file path that widens its group, CH1/CH2 readouts stretched into
// bars, and the reason of a failed attempt only in a tooltip. Each size's
// pictures are in ui-shots/layout_<page>_<width>x<height>.png.

#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "app/link_presenter.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::bring_to_front;
using test::WindowTest;

class LayoutAtScreenSizes : public WindowTest {
 protected:
  void log_in() {
    auto* login = widget<QLineEdit>("textBox_login");
    login->setFocus();
    QTest::keyClicks(login, QStringLiteral("zazor"));
    QTest::keyClick(login, Qt::Key_Return);
    pump();
  }
  void show_at(const QSize& size, const std::string& page) {
    window->resize(size);
    bring_to_front(*window, page);
    pump();
  }
  void shoot(const std::string& page, const QSize& size) {
    window->grab().save(QString::fromStdString(test::shots_dir() + "/layout_" + page + "_" +
                                               std::to_string(size.width()) + "x" +
                                               std::to_string(size.height()) + ".png"));
  }
  int text_width(QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text); }
};

TEST_F(LayoutAtScreenSizes, EveryTextIsReadAndNothingMovesWithItsText) {
  const QString address = QStringLiteral("127.100.79.24:44093");
  const QString path = QStringLiteral(
      "/home/a-user-with-a-long-name/.local/share/qrm-service/qrm-service_2026-12-20_16-26-26_debug.log");
  log_in();
  on_core([&] {
    core->form().label("label_Ethernet_IP").set_text(address.toStdString());
    core->form().text_box("textBox_Ethernet_IP").set_text(address.toStdString());
    core->form().label(kConnectReasonLabel).set_text("refused");
    core->form().label("label_Bar_ObjectTemp1").set_text("-273.000 \u00B0C");
    core->form().publish();
  });
  for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());

    // The address with its port, whole, in both fields.
    show_at(size, "tabPage_Maintenance");
    for (const char* name : {"label_Ethernet_IP", "textBox_Ethernet_IP"}) {
      QWidget* w = window->binding().widget(name);
      EXPECT_GE(w->contentsRect().width(), text_width(w, address)) << name;
    }
    // Beside the link indicator, the reason, whole.
    auto* reason = widget<QLabel>(kConnectReasonLabel);
    EXPECT_GE(reason->width(), text_width(reason, QStringLiteral("refused")));
    // The readouts are as wide as a value, not as the window.
    auto* readout = widget<QLabel>("label_Bar_ObjectTemp1");
    EXPECT_LE(readout->width(), text_width(readout, QStringLiteral("-0000.000 \u00B0C")));
    EXPECT_GE(readout->width(), text_width(readout, QStringLiteral("-273.000 \u00B0C")));
    shoot("maintenance", size);

    // The Auto Tuning columns keep their widths while the status changes.
    show_at(size, "tabPage_AutoTuning");
    auto* status_box = widget<QLabel>("label_AutoTune_Status")->parentWidget();
    const int before = status_box->width();
    on_core([&] {
      core->form().label("label_AutoTune_Status").set_text(
          "Tuning in progress: waiting for the object temperature to settle before the next step");
      core->form().publish();
    });
    EXPECT_EQ(status_box->width(), before);
    shoot("auto_tuning", size);
    on_core([&] {
      core->form().label("label_AutoTune_Status").set_text("N/A");
      core->form().publish();
    });

    // A long log file path neither widens its group nor scrolls the page.
    show_at(size, "tabPage_Debug");
    auto* file = widget<QLabel>("label_log_file");
    QWidget* group = file->parentWidget();
    const int group_before = group->width();
    on_core([&] {
      core->form().label("label_log_file").set_text(path.toStdString());
      core->form().publish();
    });
    EXPECT_EQ(group->width(), group_before);
    for (QScrollArea* area : window->page("tabPage_Debug")->findChildren<QScrollArea*>())
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    for (QWidget* up = window->page("tabPage_Debug"); up; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) {
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
      }
    }
    shoot("debug", size);
    on_core([&] {
      core->form().label("label_log_file").set_text("N/A");
      core->form().publish();
    });
  }
}

}  // namespace
}  // namespace qrm
