// The debug log file of "Log System": its name, header and lines, appending
// on a second opening, and an opening that fails out loud.

#include "monitor/debug_log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "form/user_input.h"
#include "support/manual_wall_clock.h"
#include "support/test_env.h"

namespace qrm {
namespace {

// Binary mode keeps the "\r\n" endings as they are on disk, so the tests can compare exact bytes.
// A file that is missing yields an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The digits are year, month, day, hour, minute and second, zero-padded: 9:05:03 on 7 March 2024
// becomes 20240307090503. Milliseconds are dropped without rounding, as the row with 999 ms shows,
// and a dot in the program name is kept.
TEST(DebugLogFileName, ProgramNameUnderscoreFourteenDigitsOfUtc) {
  struct Case {
    const char* program;
    CivilTime utc;
    const char* name;
  } cases[] = {
      {"qrm-service", {2024, 3, 7, 9, 5, 3, 0}, "qrm-service_20240307090503.txt"},
      {"tool", {1999, 12, 31, 23, 59, 59, 999}, "tool_19991231235959.txt"},
      {"a.out", {2025, 1, 1, 0, 0, 0, 0}, "a.out_20250101000000.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_log_file_name(c.program, c.utc), c.name);
}

// Member order matters here. `folder` is initialised from `home`, and `log` comes last because it
// takes references to `form` and `wall` and its callbacks use `debug` and `folder`, which
// therefore have to outlive it.
class DebugLogFileTest : public ::testing::Test {
 protected:
  DebugLogFileTest() {
    // Without this binding the clicks on the start and stop buttons would not reach the log.
    log.bind(input);
    // As the catalogue shows them before the first read.
    form.label("label_MoniTempObj1_ADC").set_text("NA");
    form.label("label_MoniTempObj2_ADC").set_text("NA");
  }

  // Matches just one opening time, 09:05:03 on 7 March 2024, so a test has to set `wall` to that
  // second before it opens the file.
  std::string expected_path() const { return home.file("qrm-service_20240307090503.txt"); }

  test::TestHome home;
  FormModel form;
  UserInput input{form};
  test::ManualWallClock wall;
  std::string folder = home.path();
  std::vector<std::string> debug;
  // The place is a callback that reads `folder` when called, which lets a test redirect the next
  // opening by assigning to `folder`.
  DebugLogFile log{form, wall, [this](std::string_view line) { debug.emplace_back(line); },
                   DebugLogFile::Place{"qrm-service", [this] { return folder; }}};
};

TEST_F(DebugLogFileTest, LinesCarryMillisecondsSinceUtcMidnightAndBothAdcTexts) {
  wall.utc = {2024, 3, 7, 9, 5, 3, 0};
  form.label("label_MoniTempObj1_ADC").set_text("NA");
  form.label("label_MoniTempObj2_ADC").set_text("NA");
  input.click("button_StartLogFile");
  EXPECT_EQ(form.label("label_log_file").text(), expected_path());
  EXPECT_TRUE(log.logging());
  // The stamp counts milliseconds from midnight: 09:05:03.250 is 32,400,000 + 300,000 + 3,000 +
  // 250 = 32703250. An ADC text is cut to 49 characters, not bytes: 60 sevens become 49, and 48
  // x's followed by two é keep the first é whole, which makes 50 bytes.
  struct Line {
    CivilTime utc;
    std::string adc1, adc2;
    std::string written;
  } lines[] = {
      {{2024, 3, 7, 9, 5, 3, 250}, "NA", "NA", "32703250 NA NA\r\n"},
      {{2024, 3, 7, 0, 0, 0, 0}, "8388607", "-12", "0 8388607 -12\r\n"},
      {{2024, 3, 7, 23, 59, 59, 999},
       std::string(60, '7'),
       "1",
       "86399999 " + std::string(49, '7') + " 1\r\n"},
      {{2024, 3, 7, 12, 0, 0, 5},
       std::string(48, 'x') + "\xC3\xA9\xC3\xA9",
       "2",
       "43200005 " + std::string(48, 'x') + "\xC3\xA9 2\r\n"},
  };
  std::string expected(kDebugLogHeader);
  for (const Line& l : lines) {
    // The clock jumps to other times of day, yet the lines keep landing in `expected_path()`: the
    // name is fixed when the file is opened, not when a line is written.
    wall.utc = l.utc;
    form.label("label_MoniTempObj1_ADC").set_text(l.adc1);
    form.label("label_MoniTempObj2_ADC").set_text(l.adc2);
    log.Debug_WriteMonitorDataToFile();
    expected += l.written;
    // Each line is in the file at once: a crash loses nothing written.
    EXPECT_EQ(read_file(expected_path()), expected);
  }
  input.click("button_StopLogFile");
  EXPECT_FALSE(log.logging());
  // A write after the stop must leave the file unchanged and must not raise a debug message
  // either.
  log.Debug_WriteMonitorDataToFile();
  EXPECT_EQ(read_file(expected_path()), expected);
  EXPECT_TRUE(debug.empty());
}

TEST_F(DebugLogFileTest, StartingTwiceInOneSecondAppendsWithASecondHeader) {
  wall.utc = {2024, 3, 7, 9, 5, 3, 100};
  log.open_new_file();
  log.Debug_WriteMonitorDataToFile();
  // The name stops at whole seconds, so 900 ms leads to the same file as 100 ms. The second
  // opening has to keep the first header and line and add its own header below them.
  wall.utc.millisecond = 900;
  log.open_new_file();
  log.Debug_WriteMonitorDataToFile();
  EXPECT_EQ(read_file(expected_path()),
            "TimeStamp ADC1 ADC2\r\n32703100 NA NA\r\nTimeStamp ADC1 ADC2\r\n32703900 NA NA\r\n");
}

// Two tools of two instances started in the same second must not append to
// one file.
TEST_F(DebugLogFileTest, AnInstanceNameGoesIntoTheFileName) {
  wall.utc = {2024, 3, 7, 9, 5, 3, 100};
  log.set_instance("chamber-2");
  log.open_new_file();
  EXPECT_EQ(log.log_File_Name(), home.file("qrm-service-chamber-2_20240307090503.txt"));
  EXPECT_TRUE(log.logging());
}

TEST_F(DebugLogFileTest, StopWithNoFileOpenDoesNothing) {
  input.click("button_StopLogFile");
  log.Debug_WriteMonitorDataToFile();
  EXPECT_FALSE(log.logging());
  EXPECT_EQ(form.label("label_log_file").text(), "N/A");
  EXPECT_TRUE(debug.empty());
}

TEST_F(DebugLogFileTest, AFileThatCannotBeOpenedIsSaidWithPathAndReasonAndLoggingStaysOff) {
  wall.utc = {2024, 3, 7, 9, 5, 3, 0};
  log.open_new_file();  // a good file first: a failed opening closes it too
  folder = home.file("no such folder");
  // One second later gives a new name, so the label and the message can be checked for the
  // attempted path rather than that of the file opened before.
  wall.utc.second = 4;
  log.open_new_file();
  const std::string attempted = folder + "/qrm-service_20240307090504.txt";
  EXPECT_FALSE(log.logging());
  EXPECT_EQ(form.label("label_log_file").text(), attempted);
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_NE(debug[0].find(attempted), std::string::npos) << debug[0];
  EXPECT_NE(debug[0].find("No such file or directory"), std::string::npos) << debug[0];
  log.Debug_WriteMonitorDataToFile();
  // The first file holds its header and nothing more, which shows that the write after the failed
  // opening did not go to the file that was open earlier.
  EXPECT_EQ(read_file(expected_path()), kDebugLogHeader);
}

}  // namespace
}  // namespace qrm
