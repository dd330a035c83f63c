// The core runs the monitor history from start-up: its timer, the options
// that set its interval and log file, the row limit from the settings, the
// export button and the debug log hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "app/service_core.h"
#include "platform/settings_store.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

namespace qrm {
namespace {

// Reports no timer capabilities and ignores requests for a timer period, so these tests leave the
// system's timer resolution alone and time moves only with the manual clock.
class NoTimer final : public MultimediaTimer {
 public:
  bool timeGetDevCaps(TimeCaps&) override { return false; }
  void timeBeginPeriod(std::uint32_t) override {}
  void timeEndPeriod(std::uint32_t) override {}
};

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison in the test.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The core is given the clock and the timer, so it is declared last: members are built in this
// order and destroyed in reverse, and both must outlive it.
class HistoryWiringTest : public ::testing::Test {
 protected:
  test::ManualClock clock;
  NoTimer mm;
  test::TestHome home;
  ServiceCore core{clock, mm};
};

TEST_F(HistoryWiringTest, TheTimerRunsFromStartUpEveryHalfSecondAndTakesRows) {
  EXPECT_FALSE(core.timer_SaveMoniData().enabled());
  core.start({"qrm-service", "--history-interval", "1"});
  EXPECT_TRUE(core.timer_SaveMoniData().enabled());
  EXPECT_EQ(core.timer_SaveMoniData().interval(), 500);
  // Exactly one timer period, so a single tick is due and a single row is expected.
  clock.advance(500);
  core.loop().run_ready();
  // The first tick is a new second: the row and its 107 columns are there.
  EXPECT_EQ(core.monitor_history().table().row_count(), 1u);
  EXPECT_EQ(core.monitor_history().table().column_count(), 107u);
  EXPECT_EQ(core.form().label("label_Logger_AnzEntries").text(), "1");
  core.shutdown();
}

TEST_F(HistoryWiringTest, TheIntervalOptionFollowsTheRulesOfSet) {
  struct Case {
    // A zero or a text that is no number ends up as 1, and the start goes on. Each value gets a
    // core of its own because the option is read at the start.
    const char* value;
    const char* shown;
  } cases[] = {{"5", "5"}, {"0", "1"}, {"abc", "1"}};
  for (const Case& c : cases) {
    test::ManualClock own_clock;
    ServiceCore own(own_clock, mm);
    own.start({"qrm-service", "--history-interval", c.value});
    EXPECT_EQ(own.form().label("label_MonitorLoggingInterval").text(), c.shown) << c.value;
    own.shutdown();
  }
}

TEST_F(HistoryWiringTest, TheExportButtonWritesTheTable) {
  core.start({"qrm-service"});
  clock.advance(500);
  core.loop().run_ready();
  const std::string path = home.file("Monitor History.csv");
  // Hands over the path as if the user had picked it in the file dialog of that button, so no
  // dialog is needed.
  core.file_chosen("button_ExportLoggedDataToCSV", path);
  // An empty message log means that the export raised no message box.
  EXPECT_TRUE(core.form().message_log().empty());
  const std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, 30), "Time;CH 1 Object Temperature;C");
  // One line of headings and one row, from the single tick above, each ended by a newline.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  core.shutdown();
}

TEST_F(HistoryWiringTest, TheHistoryLogOptionOpensTheFileOrSaysWhyNot) {
  const std::string path = home.file("run.csv");
  core.start({"qrm-service", "--log-history", path});
  EXPECT_TRUE(core.history_log_error().empty());
  clock.advance(500);
  core.loop().run_ready();
  // Read while the core still runs, so the headings must reach the file with the first row and not
  // only at the shutdown.
  EXPECT_EQ(read_file(path).substr(0, 5), "Time;");
  core.shutdown();

  test::ManualClock own_clock;
  ServiceCore failing(own_clock, mm);
  // The directory "missing" doesn't exist, so the file can't be opened. The core still starts and
  // keeps the reason as a text.
  failing.start({"qrm-service", "--headless", "--log-history", home.file("missing/run.csv")});
  EXPECT_FALSE(failing.history_log_error().empty());
  failing.shutdown();
}

TEST_F(HistoryWiringTest, TheRowLimitComesFromTheSettings) {
  SettingsStore settings(home.file("settings.ini"));
  ASSERT_TRUE(settings.set_int(kHistorySection, kHistoryMaxRowsKey, 86400));
  core.use_settings(settings);
  // The limit applies as soon as the settings are attached; the core hasn't been started here. A
  // core without settings keeps the default.
  EXPECT_EQ(core.monitor_history().table().max_rows(), 86400u);
  test::ManualClock own_clock;
  ServiceCore plain(own_clock, mm);
  EXPECT_EQ(plain.monitor_history().table().max_rows(), kDefaultHistoryMaxRows);
}

// --log-rotate sets both loggers and both choices beside them on the page
// Maintenance; a pick there changes its own logger only.
TEST_F(HistoryWiringTest, TheRotationOptionAndTheChoicesBesideTheLoggers) {
  const std::string path = home.file("run.csv");
  core.start({"qrm-service", "--log-rotate", "50k", "--log-history", path});
  Control& recorder_choice = core.form().combo_box(kDsoRotationChoice);
  Control& history_choice = core.form().combo_box(kHistoryRotationChoice);
  EXPECT_EQ(recorder_choice.selected_text(), "50k");
  EXPECT_EQ(history_choice.selected_text(), "50k");
  // The "k" stands for 1024 bytes: 50 shifted left by 10 is 51200.
  EXPECT_EQ(core.dso().logger().rotation(), (LogRotation{LogRotationKind::kSize, 50u << 10}));
  EXPECT_EQ(core.monitor_history().rotation(), (LogRotation{LogRotationKind::kSize, 50u << 10}));
  // The history log's first file is named with its start time.
  EXPECT_NE(core.monitor_history().history_log_path(), path);
  EXPECT_TRUE(core.monitor_history().history_log_path().starts_with(home.file("run-")));

  // Entry 1 is hourly and entry 0 is no rotation. After each pick both loggers are checked, since
  // the one whose choice wasn't touched must keep its kind.
  ASSERT_TRUE(core.input().select(kDsoRotationChoice, 1));
  EXPECT_EQ(core.dso().logger().rotation().kind, LogRotationKind::kHourly);
  EXPECT_EQ(core.monitor_history().rotation().kind, LogRotationKind::kSize);
  ASSERT_TRUE(core.input().select(kHistoryRotationChoice, 0));
  EXPECT_EQ(core.monitor_history().rotation().kind, LogRotationKind::kNone);
  EXPECT_EQ(core.dso().logger().rotation().kind, LogRotationKind::kHourly);
  core.shutdown();

  test::ManualClock own_clock;
  ServiceCore plain(own_clock, mm);
  plain.start({"qrm-service", "--log-rotate", "weekly"});
  EXPECT_EQ(plain.dso().logger().rotation().kind, LogRotationKind::kNone) << "no rotation, as without it";
  EXPECT_EQ(plain.form().combo_box(kDsoRotationChoice).selected_text(), "None");
  // An unknown rotation word doesn't stop the start; it is recorded as one option error while the
  // choice stays at "None".
  ASSERT_EQ(plain.options().option_errors.size(), 1u);
  plain.shutdown();
}

}  // namespace
}  // namespace qrm
