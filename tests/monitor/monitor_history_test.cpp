// The monitor history of the page "Maintenance": the counted-seconds rule,
// the interval, the 107 columns, the exports in both number formats, rows
// while the link is down, the row limit and export failures on real files.

#include "monitor/monitor_history.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "form/user_input.h"
#include "monitor/history_export.h"
#include "params/par_config.h"
#include "platform/log_rotation.h"
#include "support/manual_wall_clock.h"
#include "support/param_rig.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "support/text_file.h"

namespace qrm {
namespace {

using test::read_file;
using test::split;

// Every column of the table, in table order, as the catalogue names them.
const std::vector<std::string> kAllColumns = {
    "Time",
    "CH 1 Object Temperature",
    "CH 1 Sink Temperature",
    "CH 1 Target Object Temperature",
    "CH 1 (Ramp) Nominal Temperature",
    "CH 1 Thermal Power Model Current",
    "CH 1 Actual Output Current",
    "CH 1 Actual Output Voltage",
    "_label_PAR_PID_LIM_N1",
    "_label_PAR_PID_LIM_P1",
    "CH 1 PID Control Variable",
    "_label_MoniTempObj1_ADC",
    "_label_PAR_TOBJ_U1",
    "_label_PAR_TOBJ_R1",
    "_label_PAR_NTC_SINK_CH1_ADC",
    "_label_PAR_TSINK_R1",
    "_label_PAR_SINK_MEAS_T1",
    "_label_PAR_OBJECT_MEAS_T1",
    "CH 2 Object Temperature",
    "CH 2 Sink Temperature",
    "CH 2 Target Object Temperature",
    "CH 2 (Ramp) Nominal Temperature",
    "CH 2 Thermal Power Model Current",
    "CH 2 Actual Output Current",
    "CH 2 Actual Output Voltage",
    "_label_PAR_PID_LIM_N2",
    "_label_PAR_PID_LIM_P2",
    "CH 2 PID Control Variable",
    "_label_MoniTempObj2_ADC",
    "_label_PAR_TOBJ_U2",
    "_label_PAR_TOBJ_R2",
    "_label_PAR_NTC_SINK_CH2_ADC",
    "_label_PAR_TSINK_R2",
    "_label_PAR_SINK_MEAS_T2",
    "_label_PAR_OBJECT_MEAS_T2",
    "_label_Mon_PAR_DEVICE_TYPE",
    "_label_uc_Version",
    "_label_PAR_MIN_FW_VERSION_Moni",
    "_label_uc_BuildNumber",
    "_labelM_PAR_VER_HW_VERSION",
    "_labelM_PAR_VER_HW_SERNR",
    "Driver Input Voltage",
    "_label_M10V",
    "_label_M33V",
    "Device Temperature",
    "_label_PAR_OUT_CURRENT_SUM",
    "_label_PAR_DEV_TEMPM_ILIMIT",
    "_label_PAR_DEV_TEMPM_TLIMIT",
    "Error Number",
    "Error Instance",
    "Error Parameter",
    "_label_PAR_DEBUG_U1A",
    "_label_PAR_DEBUG_I1A",
    "_label_PAR_DEBUG_U1B",
    "_label_PAR_DEBUG_I1B",
    "_label_PAR_DEBUG_REL_PWM_LEV1",
    "_label_PAR_SYM_CORR1",
    "_label_PAR_DEBUG_ABS_PWM_LA1",
    "_label_PAR_DEBUG_ABS_PWM_LB1",
    "_label_PAR_DEBUG_U2A",
    "_label_PAR_DEBUG_I2A",
    "_label_PAR_DEBUG_U2B",
    "_label_PAR_DEBUG_I2B",
    "_label_PAR_DEBUG_REL_PWM_LEV2",
    "_label_PAR_SYM_CORR2",
    "_label_PAR_DEBUG_ABS_PWM_LA2",
    "_label_PAR_DEBUG_ABS_PWM_LB2",
    "_label_PAR_SYSTICK_MAX_CYCLE",
    "_label_PAR_SYSTICK_AVG_CYCLE",
    "_label_PAR_FAN_REL_COOL_POWER1",
    "_label_PAR_FAN_REL_COOL_POWER2",
    "CH1 Fan Speed",
    "CH2 Fan Speed",
    "_label_TimeBase_TempCtrl1",
    "_label_TimeBase_TempCtrl2",
    "_label_PAR_NTC_SINK_CH3_ADC",
    "_label_PAR_NTC_SINK_CH4_ADC",
    "_label_PAR_TOBJ_MIN_U1",
    "_label_PAR_TOBJ_MAX_U1",
    "_label_PAR_TOBJ_MIN_R1",
    "_label_PAR_TOBJ_MAX_R1",
    "_label_PAR_TOBJ_MIN_T1",
    "_label_PAR_TOBJ_MAX_T1",
    "_label_PAR_TOBJ_MIN_U2",
    "_label_PAR_TOBJ_MAX_U2",
    "_label_PAR_TOBJ_MIN_R2",
    "_label_PAR_TOBJ_MAX_R2",
    "_label_PAR_TOBJ_MIN_T2",
    "_label_PAR_TOBJ_MAX_T2",
    "_label_PAR_TSINK_MIN_R1",
    "_label_PAR_TSINK_MIN_R2",
    "_label_PAR_TSINK_MAX_R1",
    "_label_PAR_TSINK_MAX_R2",
    "_label_PAR_TSINK_MIN_T1",
    "_label_PAR_TSINK_MIN_T2",
    "_label_PAR_TSINK_MAX_T1",
    "_label_PAR_TSINK_MAX_T2",
    "_label_PAR_ADS_SELFT_TRIGGER1",
    "_label_PAR_ADS_SELFT_AVDD1",
    "_label_PAR_ADS_SELFT_IRS1",
    "_label_PAR_ADS_SELFT_VREF1",
    "_label_PAR_ADS_SELFT_TRIGGER2",
    "_label_PAR_ADS_SELFT_AVDD2",
    "_label_PAR_ADS_SELFT_IRS2",
    "_label_PAR_ADS_SELFT_VREF2",
    "_label_PAR_PBC_RES_InputState",
    "_label_PAR_SINK_FILTER_RESET",
};

// The number of names in kAllColumns that do not begin with an underscore, "Time" included. An
// export without the "all values" choice has just these.
constexpr int kNormalColumns = 24;

// Collects an export in memory and reports success for each write, so the CSV text can be checked
// without a file.
class StringSink final : public FileSink {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

// The temporary stream is closed at the end of its statement, so the text is on file before the
// mode changes. Setting the mode afterwards allows a read-only file to be filled first and makes
// the result independent of the umask.
void write_file(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

// The mask drops the file type bits and keeps the permission bits. A path that cannot be examined
// gives 0, since info starts zeroed.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A tick asks the history for a row, the parameter walk reports each monitor value through its
// hook, and the hook hands column and value back to the history. A test that makes a history of
// its own must point the hook at it, or the values would go to the fixture's one.
class HistoryTest : public ::testing::Test, protected test::ParamRig {
 protected:
  HistoryTest() {
    walk.MonitorHistory_Add = [this](std::string_view column, std::string_view value) {
      history.CSV_SaveMonitorValueToMonitorTable(column, value);
    };
    // Connects the buttons and boxes to the history, so that input.click and input.set_text reach
    // it.
    history.bind(input);
  }
  ~HistoryTest() override { set_current_number_format(saved_format); }

  // One tick of the 500 ms timer at this second of the local clock.
  void tick_at(int second) {
    // Moves nothing but the second; the date and minute of the manual clock stay, so a tick at 60
    // reads as second 0 of the same minute.
    wall.local.second = second % 60;
    history.CSV_SaveMonitorData_Run();
  }
  std::size_t rows() const { return history.table().row_count(); }
  // With all false the columns whose names begin with an underscore are left out.
  std::string exported(bool all) {
    StringSink sink;
    write_history_csv(history.table(), sink, all);
    return sink.text;
  }
  // The lines of an export, without the empty piece after the last CR LF.
  std::vector<std::string> exported_lines(bool all) {
    // A text that ends in CR LF splits into its lines plus one empty piece; the check on that
    // piece proves the last line is terminated before it is removed.
    auto lines = split(exported(all), "\r\n");
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    return lines;
  }
  void set_interval(const std::string& text) {
    input.set_text("textBox_MonitorLoggingInterval", text);
    input.click("button_SetMonitorlogIntervall");
  }
  std::string shown_rows() { return form.label("label_Logger_AnzEntries").text(); }

  // Read while the fixture is being built, before a test body can change the format, so the
  // destructor restores the state the test found.
  NumberFormat saved_format = current_number_format();
  ParConfig walk{form, link, par};
  test::ManualWallClock wall;
  // Filled by the callback of history, and therefore declared ahead of it. Tests count these lines
  // to see how often something was said.
  std::vector<std::string> debug;
  MonitorHistory history{form, link, walk, wall, [this](std::string_view line) { debug.emplace_back(line); }};
  UserInput input{form};
};

TEST_F(HistoryTest, RowsFollowTheCountedSecondsOfTheTimer) {
  // rows_after is the total in the table after the tick, so a repeated number means that this tick
  // added no row.
  struct Step {
    int second;
    std::size_t rows_after;
    const char* set_interval = nullptr;  // "Set" before this tick
  };
  // A tick counts when its second differs from that of the tick before, and a row is due once the
  // count reaches the interval. With interval 3, the ticks at 0, 1 and 2 count 1, 2, 3 and give a
  // row at 2; the next comes at 5. A jump from 12 to 40 counts as one. "Set" keeps the count: at 3
  // with a new interval of 2, the next counted second already gives a row.
  struct Case {
    const char* name;
    const char* interval;
    std::vector<Step> steps;
  } cases[] = {
      {"interval 1: the first tick is a new second", "1", {{9, 1}, {9, 1}, {10, 2}, {10, 2}, {11, 3}}},
      {"a second without a tick is not counted", "1", {{9, 1}, {12, 2}, {12, 2}, {40, 3}}},
      {"interval 3", "3", {{0, 0}, {0, 0}, {1, 0}, {2, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {"the minute wraps", "2", {{58, 0}, {59, 1}, {0, 1}, {1, 2}}},
      {"interval 5, count at 3, then 2", "5", {{1, 0}, {2, 0}, {3, 0}, {4, 1, "2"}}},
      {"interval 2, count at 1, then 4", "2", {{1, 0}, {2, 0, "4"}, {3, 0}, {4, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    // A new history for each case, so that no count or last second carries over from the case
    // before.
    MonitorHistory h{form, link, walk, wall, {}};
    // The hook refers to the local history, which ends with this pass of the loop; the next pass
    // must replace the hook before it ticks.
    walk.MonitorHistory_Add = [&](std::string_view column, std::string_view value) {
      h.CSV_SaveMonitorValueToMonitorTable(column, value);
    };
    h.set_logging_interval_text(c.interval);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.set_interval) {
        form.text_box("textBox_MonitorLoggingInterval").set_text(s.set_interval);
        // Called directly because this history is not bound to the input; it reads the interval
        // from the text box set just above.
        h.CSV_ChangeLogInterval();
      }
      wall.local.second = s.second;
      h.CSV_SaveMonitorData_Run();
      EXPECT_EQ(h.table().row_count(), s.rows_after) << c.name << ", step " << i;
    }
    // The time column comes first even though the walk only reports parameter values.
    EXPECT_EQ(h.table().columns().front(), "Time") << c.name;
  }
}

TEST_F(HistoryTest, SetTakesWholeSecondsOfAtLeastOne) {
  struct Case {
    // The format matters for what counts as a whole number: "1.000" under de_DE is refused rather
    // than read as 1000.
    const NumberFormat format;
    const char* typed;
    int interval;
    const char* box_after;
  } cases[] = {
      {NumberFormat(), "3", 3, ""},
      {NumberFormat(), "0", 1, ""},
      {NumberFormat(), "-5", 1, ""},
      {NumberFormat(), "abc", 1, "abc"},
      {NumberFormat(), "2.5", 1, "2.5"},
      {NumberFormat(), " 7 ", 7, ""},
      {NumberFormat(), "", 1, ""},
      {NumberFormat(), "99999999999", 1, "99999999999"},
      {NumberFormat::from_locale_name("de_DE"), "4", 4, ""},
      {NumberFormat::from_locale_name("de_DE"), "1.000", 1, "1.000"},
  };
  for (const Case& c : cases) {
    set_current_number_format(c.format);
    // Starts each case from 9, so a result of 1 shows that refused text resets the interval
    // instead of leaving the old one.
    set_interval("9");
    set_interval(c.typed);
    EXPECT_EQ(history.logging_interval(), c.interval) << c.typed;
    EXPECT_EQ(form.label("label_MonitorLoggingInterval").text(), std::to_string(c.interval)) << c.typed;
    // The box is emptied when the text was usable, even if the value was raised to 1 as for "0"
    // and "-5". Text that does not parse, or a number too large such as "99999999999", stays there
    // for the user to correct.
    EXPECT_EQ(form.text_box("textBox_MonitorLoggingInterval").text(), c.box_after) << c.typed;
  }
}

TEST_F(HistoryTest, TheFirstRowMakesTheColumnsOfEveryMonitorValueInCatalogueOrder) {
  tick_at(9);
  const auto columns = history.table().columns();
  // The comparison covers order as well as names, so moving a parameter in the catalogue changes
  // this table too.
  EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.end()), kAllColumns);
  // The walk sent nothing to the device.
  EXPECT_TRUE(dev.payloads.empty());
  // Later rows add no columns.
  tick_at(10);
  // Columns are made with the first row; the second tick must reuse them rather than append
  // another set.
  EXPECT_EQ(history.table().column_count(), kAllColumns.size());
  EXPECT_EQ(shown_rows(), "2");
}

TEST_F(HistoryTest, ExportsHaveTheirColumnsFieldsAndLineEnds) {
  // The last column of each export holds a value, so a stray separator shows.
  form.label("label_PAR_FAN_ACT_SPEED2").set_tag("5000");
  form.label("label_PAR_SINK_FILTER_RESET").set_tag("0");
  // Three different seconds at the default interval give three rows, hence the four lines with the
  // header below.
  for (int s = 0; s < 3; ++s) tick_at(s);
  struct Case {
    bool all;
    std::size_t fields;
  } cases[] = {{false, kNormalColumns}, {true, kAllColumns.size()}};
  for (const Case& c : cases) {
    const std::string text = exported(c.all);
    // The export must not begin with a UTF-8 byte order mark.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const auto lines = exported_lines(c.all);
    ASSERT_EQ(lines.size(), 4u) << c.all;
    for (const std::string& line : lines) {
      // Empty cells still keep their separators: a full row of 107 fields has 106 semicolons
      // whatever the labels hold.
      EXPECT_EQ(split(line, ";").size(), c.fields) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos);
      EXPECT_EQ(line.find('\r'), std::string::npos);
      EXPECT_NE(line.back(), ';');
    }
    std::vector<std::string> header = split(lines[0], ";");
    std::vector<std::string> expected;
    // Derives the expected header from the complete list, so the shorter export has to keep the
    // table's order as well.
    for (const std::string& name : kAllColumns)
      if (c.all || name[0] != '_') expected.push_back(name);
    EXPECT_EQ(header, expected);
    EXPECT_EQ(lines[1].substr(0, 20), "2024-03-07 14:05:00;");
  }
}

// A tag that parses as a number under the current format is copied as it stands, decimal comma and
// exponent included; other tags leave the cell empty.
TEST_F(HistoryTest, CellsHoldTheTagsThatAreNumbersInTheUsersFormat) {
  struct Case {
    NumberFormat format;
    const char* tag;
    const char* cell;
  } cases[] = {
      {NumberFormat(), "25.0125", "25.0125"},
      {NumberFormat(), "Typ Err", ""},
      {NumberFormat(), "NA", ""},
      {NumberFormat(), "", ""},
      {NumberFormat(), "-1.5E-05", "-1.5E-05"},
      {NumberFormat::from_locale_name("de_DE"), "25,0125", "25,0125"},
      {NumberFormat::from_locale_name("de_DE"), "Typ Err", ""},
      {NumberFormat::from_locale_name("de_DE"), "-0,001", "-0,001"},
  };
  Control& label = form.label("label_PAR_OBJ1_TEMPERATURE");
  for (const Case& c : cases) {
    set_current_number_format(c.format);
    // Leaves the header and exactly one row for this case; the columns from earlier cases remain.
    history.CSV_ClearData();
    label.set_tag(c.tag);
    // Uses the index of the case as its second. Two cases at the same second would make the later
    // tick not count, and it would add no row.
    tick_at(static_cast<int>(&c - cases));
    const auto lines = exported_lines(false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(split(lines[1], ";")[1], c.cell) << c.tag;
  }
}

TEST_F(HistoryTest, WhileTheLinkIsDownRowsHaveTheirTimeButNoValues) {
  form.label("label_PAR_OBJ1_TEMPERATURE").set_tag("25.5");
  form.label("label_MPWR").set_tag("24");
  tick_at(0);
  // The first and last rows carry the same tags, so the gap in the middle can only come from the
  // link state.
  link.gbServiceComOK = false;  // the labels still hold the last values
  tick_at(1);
  link.gbServiceComOK = true;
  tick_at(2);
  const auto lines = exported_lines(true);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(split(lines[1], ";")[1], "25.5");
  // The time followed by 106 separators: each of the other columns is present and empty.
  EXPECT_EQ(lines[2], "2024-03-07 14:05:01" + std::string(kAllColumns.size() - 1, ';'));
  EXPECT_EQ(split(lines[3], ";")[1], "25.5");
  // Field 41 is "Driver Input Voltage": one time column, 17 columns for each channel and six
  // device columns come before it.
  EXPECT_EQ(split(lines[3], ";")[41], "24");
}

TEST_F(HistoryTest, ClearDataKeepsTheColumnsAndTheCountWaitsForTheNextRow) {
  tick_at(0);
  tick_at(1);
  input.click("button_ClearMonitorData");
  // Clearing leaves the shown count at 2 on purpose of this check; it is refreshed by the next
  // row, which then reads 1.
  EXPECT_EQ(shown_rows(), "2");
  const auto lines = exported_lines(false);
  // The header alone is left, because clearing removes rows and not columns.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(split(lines[0], ";").size(), static_cast<std::size_t>(kNormalColumns));
  tick_at(2);
  EXPECT_EQ(shown_rows(), "1");
}

TEST_F(HistoryTest, BeyondTheRowLimitTheOldestRowsGoAndThatIsSaidOnce) {
  history.set_max_rows(3);
  for (int s = 0; s < 3; ++s) tick_at(s);
  EXPECT_EQ(shown_rows(), "3");
  // Exactly three rows fill the limit without dropping one, so nothing has been said yet.
  EXPECT_TRUE(debug.empty());
  for (int s = 3; s < 6; ++s) tick_at(s);
  EXPECT_EQ(rows(), 3u);
  EXPECT_EQ(shown_rows(), "3 (oldest rows dropped)");
  // Three rows were dropped by now, one per tick, yet there is a single message.
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_NE(debug[0].find("3 rows"), std::string::npos) << debug[0];
  const auto lines = exported_lines(false);
  // Rows 0 to 2 are gone, and the row from second 3 is the oldest kept.
  EXPECT_EQ(lines[1].substr(0, 19), "2024-03-07 14:05:03");
  // After clearing, the count is plain again and a new overflow is said again.
  history.CSV_ClearData();
  tick_at(6);
  EXPECT_EQ(shown_rows(), "1");
  // The row at 6 was the first after clearing, 7 and 8 fill the table, and 9 overflows it, which
  // gives the second message.
  for (int s = 7; s < 10; ++s) tick_at(s);
  EXPECT_EQ(debug.size(), 2u);
}

// --- export to real files ------------------------------------------------------

class HistoryFileTest : public HistoryTest {
 protected:
  // The handler answers the message box at once, so a failed export returns to the test; the box
  // can still be read from the message log.
  HistoryFileTest() {
    form.set_message_handler([](const MessageBoxRequest&) { return MessageAnswer::Ok; });
    // Each test starts with three rows in the table. Tests that look at a log file clear them
    // first.
    for (int s = 0; s < 3; ++s) tick_at(s);
  }
  // Looks at the most recent box alone, so callers that need to know a new box appeared also
  // compare the size of the log.
  bool refused_with_the_box() const {
    const auto& log = form.message_log();
    return !log.empty() && log.back().title == "Data Export" &&
           log.back().text == "Target File is not writable!" && log.back().icon == MessageIcon::Error &&
           log.back().buttons == MessageButtons::Ok;
  }
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
      names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TestHome home;
};

TEST_F(HistoryFileTest, AnExportReplacesTheFileAndKeepsItsPermissions) {
  const std::string path = home.file("Monitor History.csv");
  // Mode 0640 is chosen to be told apart from the usual 0644 of a new file.
  write_file(path, "old content\r\n", 0640);
  form.check_box("checkBox_ExportAllValuesToCSV").set_checked(true);
  history.ExportCSV(path);
  EXPECT_TRUE(form.message_log().empty());
  // With the check box set, the file must equal the in-memory export with all columns, byte for
  // byte.
  EXPECT_EQ(read_file(path), exported(true));
  EXPECT_EQ(mode_of(path), 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{"Monitor History.csv", "config", "data"}));
}

TEST_F(HistoryFileTest, FailuresLeaveTheTargetAsItWasAndSayTargetFileIsNotWritable) {
  struct Case {
    const char* name;
    std::string path;
    // Empty when the test creates no file at the path; there is then no earlier content or mode to
    // compare.
    std::optional<mode_t> existing_mode;
  } cases[] = {
      {"read-only file", home.file("readonly.csv"), 0444},
      {"folder that does not exist", home.file("missing/history.csv"), std::nullopt},
      {"a folder as target", home.path() + "/data", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.existing_mode) write_file(c.path, "earlier export\r\n", *c.existing_mode);
    // Counting the boxes before the export shows that each failure brings exactly one new box, not
    // the leftover of the case before.
    const std::size_t boxes = form.message_log().size();
    history.ExportCSV(c.path);
    EXPECT_EQ(form.message_log().size(), boxes + 1) << c.name;
    EXPECT_TRUE(refused_with_the_box()) << c.name;
    if (c.existing_mode) {
      EXPECT_EQ(read_file(c.path), "earlier export\r\n") << c.name;
      // Replacing a file by rename needs write permission for the folder alone, so this case also
      // shows that the mode of the target itself is respected.
      EXPECT_EQ(mode_of(c.path), *c.existing_mode) << c.name;
    }
    ASSERT_FALSE(debug.empty());
    EXPECT_NE(debug.back().find(c.path), std::string::npos) << debug.back();
  }
  // Covers leftovers of all three failures at once: no temporary file, and no "missing" folder
  // made along the way.
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{"config", "data", "readonly.csv"}));
  // The table is unchanged.
  EXPECT_EQ(rows(), 3u);
}

// A file system that fills up during the export: the earlier file stays whole.
// Needs a mount namespace of its own for a small tmpfs; skipped where the
// system does not give one.
TEST_F(HistoryFileTest, ADiskThatFillsUpLeavesTheEarlierFileWhole) {
  // A full row is at least 127 bytes: 19 for the time, 106 separators and CR LF. Six hundred rows
  // are therefore over 76,000 bytes, above the 65,536 of the small disk.
  for (int s = 3; s < 600; ++s) tick_at(s);  // far more than the small disk holds
  const std::string folder = home.file("small");
  ::mkdir(folder.c_str(), 0700);
  // The outcome comes back as the callback's return value, so the checks inside set bits in a
  // number instead of using the test macros.
  const int status = test::run_on_small_disk(folder, "64k", [&] {
    const std::string path = folder + "/history.csv";
    const std::string earlier = "Time\r\n2024-01-01 00:00:00\r\n";
    write_file(path, earlier, 0644);
    // If the export fitted on the disk, the failure would never occur; 2 marks that setup problem
    // apart from the bits below.
    if (exported(true).size() < (64u << 10)) return 2;
    form.check_box("checkBox_ExportAllValuesToCSV").set_checked(true);
    history.ExportCSV(path);
    // The bits add up, so 12 means that the box was missing and the earlier file had changed.
    int failures = 0;
    if (!refused_with_the_box()) failures |= 4;
    if (read_file(path) != earlier) failures |= 8;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    if (entries != 1) failures |= 16;  // the temporary file is gone
    return failures;
  });
  // A system without the small disk is told apart from a failed check, so it skips the test rather
  // than failing it.
  if (status == test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(status, 0) << "4: no box, 8: earlier file changed, 16: temporary file left";
}

// --- the history log of --log-history -------------------------------------------

TEST_F(HistoryFileTest, TheHistoryLogGetsEveryRowAsItIsTakenInTheNormalFormat) {
  const std::string path = home.file("run.csv");
  // The second argument says whether rows are also kept in the table. With false they go to the
  // file alone, as the row count of 0 further down shows.
  ASSERT_TRUE(history.open_history_log(path, false));
  // Drops the three rows of the fixture, which were taken before the log was opened and are not
  // part of it.
  history.CSV_ClearData();
  form.label("label_PAR_OBJ1_TEMPERATURE").set_tag("21.5");
  for (int s = 10; s < 13; ++s) tick_at(s);
  EXPECT_EQ(rows(), 0u);  // nothing kept in memory
  // The label counts the rows taken, not the rows held, so it reads 3 while the table is empty.
  EXPECT_EQ(shown_rows(), "3");
  auto lines = split(read_file(path), "\r\n");
  // A header, three rows and the empty piece after the last CR LF.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[0].substr(0, 29), "Time;CH 1 Object Temperature;");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(split(lines[i], ";").size(), 24u) << lines[i];
  // Two filled fields and 22 empty ones: 24 fields need 23 separators, the first of which is in
  // the literal.
  EXPECT_EQ(lines[1], "2024-03-07 14:05:10;21.5" + std::string(22, ';'));

  // Opened again (a second run): rows are added, no second header.
  MonitorHistory again{form, link, walk, wall, {}};
  // From here on the walk reports to the second history; the first one takes no more ticks in this
  // test.
  walk.MonitorHistory_Add = [&](std::string_view column, std::string_view value) {
    again.CSV_SaveMonitorValueToMonitorTable(column, value);
  };
  ASSERT_TRUE(again.open_history_log(path, true));
  wall.local.second = 20;
  again.CSV_SaveMonitorData_Run();
  EXPECT_EQ(again.table().row_count(), 1u);  // kept as well
  lines = split(read_file(path), "\r\n");
  // One line more than before: the header, the three earlier rows, the new one and the empty
  // piece.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].substr(0, 20), "2024-03-07 14:05:20;");
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Time;"); }),
      1);
}

// Across the hour a change from summer time repeats, the ISO times tell the
// rows apart; a log keeps the format it was opened with, an export takes the
// choice beside it.
TEST_F(HistoryFileTest, IsoTimesCarryTheOffsetOfEachRowInTheLogAndInExports) {
  history.set_time_format(TimeFormat::kIso);
  EXPECT_TRUE(form.check_box("checkBox_ExportIsoTimes").checked());
  const std::string path = home.file("run.csv");
  ASSERT_TRUE(history.open_history_log(path, true));
  history.CSV_ClearData();
  // The last two fields are milliseconds and the offset from UTC in seconds: 250 and 7200 appear
  // as ".250+02:00" in the file.
  wall.local = {2026, 10, 25, 2, 30, 0, 250, 7200};
  history.CSV_SaveMonitorData_Run();
  // The local time is just one second later, but the offset has dropped to 3600, so about an hour
  // has really passed. Without the offset the two rows would look adjacent.
  wall.local = {2026, 10, 25, 2, 30, 1, 0, 3600};
  history.CSV_SaveMonitorData_Run();
  // Changing the choice now does not mix formats in the open log.
  form.check_box("checkBox_ExportIsoTimes").set_checked(false);
  history.set_time_format(TimeFormat::kLocal);
  wall.local = {2026, 10, 25, 2, 30, 2, 999, 3600};
  history.CSV_SaveMonitorData_Run();
  const auto lines = split(read_file(path), "\r\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 5), "Time;");
  EXPECT_EQ(lines[1], "2026-10-25T02:30:00.250+02:00" + std::string(23, ';'));
  EXPECT_EQ(lines[2], "2026-10-25T02:30:01.000+01:00" + std::string(23, ';'));
  EXPECT_EQ(lines[3], "2026-10-25T02:30:02.999+01:00" + std::string(23, ';'));

  // The export applies the choice to all rows, including those taken while the other format was
  // set. That works because the table holds the milliseconds and the offset with each row; the
  // local form leaves both out.
  struct Case {
    bool iso;
    bool all;
    const char* first_time;
    std::size_t fields;
  } cases[] = {
      {false, false, "2026-10-25 02:30:00", 24},
      {true, false, "2026-10-25T02:30:00.250+02:00", 24},
      {true, true, "2026-10-25T02:30:00.250+02:00", 107},
      {false, true, "2026-10-25 02:30:00", 107},
  };
  for (const Case& c : cases) {
    // Within this loop the names exported and rows hide the fixture's methods of the same names.
    // The same path is written again in each case.
    const std::string exported = home.file("Monitor History.csv");
    form.check_box("checkBox_ExportIsoTimes").set_checked(c.iso);
    form.check_box("checkBox_ExportAllValuesToCSV").set_checked(c.all);
    ASSERT_TRUE(history.ExportCSV(exported));
    const auto rows = split(read_file(exported), "\r\n");
    ASSERT_EQ(rows.size(), 5u) << c.first_time;
    EXPECT_EQ(split(rows[1], ";").front(), c.first_time);
    EXPECT_EQ(split(rows[1], ";").size(), c.fields);
  }
}

TEST_F(HistoryFileTest, AHistoryLogThatCannotBeOpenedIsSaidWithPathAndReason) {
  const std::string path = home.file("missing/run.csv");
  std::string error;
  EXPECT_FALSE(history.open_history_log(path, false, &error));
  EXPECT_FALSE(error.empty());
  // The message must contain both the path and the reason handed back through error, so that
  // either reader learns the same cause.
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_NE(debug[0].find(path), std::string::npos);
  EXPECT_NE(debug[0].find(error), std::string::npos);
  // Rows are still kept in memory.
  tick_at(30);
  // Three rows from the fixture and this one. The log was asked not to keep rows in memory, but
  // since it did not open, that request does not take effect.
  EXPECT_EQ(rows(), 4u);
}

// --- a new file now and then (--log-rotate) -------------------------------------

// The files of the history log in the order it began them, as its debug
// output names them, with the rows it said each earlier one holds.
struct HistoryFiles {
  std::vector<std::string> paths;
  // One entry fewer than paths, because the count for a file is said when the next one begins and
  // the last file is still open.
  std::vector<long> rows_said;
};

// Reads the path and row counts from the wording of the debug lines, so a change to that wording
// needs the same change here. Other lines are ignored.
HistoryFiles history_files(const std::vector<std::string>& debug) {
  constexpr std::string_view kBegins = "History log begins in ";
  constexpr std::string_view kGoesOn = "History log goes on in ";
  HistoryFiles out;
  for (const std::string& line : debug) {
    if (line.starts_with(kBegins)) {
      // Cuts off the fixed prefix and the single character that ends the line after the path.
      out.paths.push_back(line.substr(kBegins.size(), line.size() - kBegins.size() - 1));
    } else if (line.starts_with(kGoesOn)) {
      // The path ends at the first " after ", so a test folder must not have that word, with its
      // spaces, in its name.
      const std::size_t after = line.find(" after ", kGoesOn.size());
      out.paths.push_back(line.substr(kGoesOn.size(), after - kGoesOn.size()));
      // Skips the seven characters of " after "; stol then reads the digits and stops at the text
      // behind them.
      out.rows_said.push_back(std::stol(line.substr(after + 7)));
    }
  }
  return out;
}

class HistoryRotationTest : public HistoryFileTest {
 protected:
  HistoryRotationTest() {
    ::mkdir(folder.c_str(), 0700);
    // Removes the fixture's rows, so the shown count and the rows in the files start together.
    history.CSV_ClearData();
  }
  // One tick of the 500 ms timer at this local time.
  void tick_at_time(const CivilTime& t) {
    wall.local = t;
    history.CSV_SaveMonitorData_Run();
  }
  // The rows of the files in order, each file's header checked.
  std::vector<std::string> rows_of(const HistoryFiles& files, std::uint64_t max_bytes = 0) {
    std::vector<std::string> rows;
    for (std::size_t k = 0; k < files.paths.size(); ++k) {
      const std::string text = read_file(files.paths[k]);
      if (max_bytes > 0) {
        EXPECT_LE(text.size(), max_bytes) << files.paths[k];
      }
      auto lines = split(text, "\r\n");
      EXPECT_EQ(lines.back(), "") << "whole lines only";
      lines.pop_back();
      // A file must hold at least one row besides its header, so no file may be started before a
      // row needs it.
      EXPECT_GE(lines.size(), 2u) << files.paths[k];
      // The checks above do not stop the function, so this keeps lines[0] from being read when a
      // file had no lines.
      if (lines.empty()) continue;
      EXPECT_TRUE(lines[0].starts_with("Time;CH 1 Object Temperature;")) << files.paths[k];
      for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].starts_with("Time;")) << "one header a file";
        EXPECT_EQ(split(lines[i], ";").size(), 24u);
        // The first 19 characters are the local time, such as "2026-12-20 15:00:00"; they identify
        // a row when the files are joined.
        rows.push_back(lines[i].substr(0, 19));
      }
      // The last file has no announced count yet and is left out here.
      if (k < files.rows_said.size()) {
        EXPECT_EQ(files.rows_said[k], static_cast<long>(lines.size()) - 1);
      }
      // Each file is named with the time of its first row (the first one
      // with the time it was opened).
      if (k > 0 && lines.size() > 1) {
        const std::string t = lines[1];
        // Takes the digits out of the first row's time: "2026-12-20 15:00:00" becomes
        // "20261220-150000". The first file is exempt, since opening it comes before its first
        // row.
        const std::string stamp = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "-" + t.substr(11, 2) +
                                  t.substr(14, 2) + t.substr(17, 2);
        EXPECT_NE(files.paths[k].find("run-" + stamp), std::string::npos) << files.paths[k];
      }
    }
    return rows;
  }
  std::string folder = home.file("logs");
  // Serves as the pattern for the names; with a rule set, the rows go to files such as
  // run-20261220-150000 and not to this path.
  std::string base = folder + "/run.csv";
};

TEST_F(HistoryRotationTest, EveryRowGoesToOneFileAndEveryFileBeginsWithTheHeader) {
  struct Case {
    const char* rule;
    CivilTime start;
    int seconds;
    // With "1k" the header takes 562 bytes and a row with "21.5" takes 48, so nine rows fit into
    // 1024 bytes. Forty rows then need five files; the check asks for four or more, so slightly
    // longer headers do not break it.
    std::size_t files;  // 0: at least 4
    const char* second_file_begins;
  } cases[] = {
      {"1k", {2026, 12, 20, 14, 30, 0, 0}, 40, 0, nullptr},
      {"hourly", {2026, 12, 20, 14, 59, 50, 0}, 20, 2, "2026-12-20 15:00:00"},
      {"daily", {2026, 12, 31, 23, 59, 50, 0}, 20, 2, "2027-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Files of the previous rule would spoil the folder count at the end, so each case starts with
    // a new folder.
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0700);
    // history_files reads all lines, so messages of the previous case must go.
    debug.clear();
    MonitorHistory h{form, link, walk, wall, [this](std::string_view line) { debug.emplace_back(line); }};
    walk.MonitorHistory_Add = [&](std::string_view column, std::string_view value) {
      h.CSV_SaveMonitorValueToMonitorTable(column, value);
    };
    const LogRotation rule = *parse_log_rotation(c.rule);
    // Set before opening, so that the first file already gets a name with its time in it.
    h.set_rotation(rule);
    wall.local = c.start;
    ASSERT_TRUE(h.open_history_log(base, false));
    form.label("label_PAR_OBJ1_TEMPERATURE").set_tag("21.5");
    const std::int64_t start_ms = local_ms_of(c.start);
    // Second 0 is when the log is opened; rows start one second later. The hourly case runs from
    // 14:59:51 to 15:00:10, so nine rows fall before the hour and eleven from 15:00:00 on.
    for (int s = 1; s <= c.seconds; ++s) {
      wall.local = civil_of_local_ms(start_ms + s * 1000);
      h.CSV_SaveMonitorData_Run();
    }
    const HistoryFiles files = history_files(debug);
    ASSERT_FALSE(files.paths.empty());
    EXPECT_EQ(files.paths[0], rotated_log_name(base, c.start));
    if (c.files > 0) {
      EXPECT_EQ(files.paths.size(), c.files);
    } else {
      EXPECT_GE(files.paths.size(), 4u);
    }
    const std::vector<std::string> rows = rows_of(files, rule.max_bytes);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.seconds)) << "every row once";
    for (int s = 1; s <= c.seconds; ++s) {
      const CivilTime t = civil_of_local_ms(start_ms + s * 1000);
      char want[24];
      std::snprintf(want, sizeof want, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                    t.second);
      // Comparing row by row shows that none was lost, doubled or put out of order at a change of
      // file.
      EXPECT_EQ(rows[static_cast<std::size_t>(s - 1)], want);
    }
    if (c.second_file_begins) {
      const auto lines = split(read_file(files.paths[1]), "\r\n");
      ASSERT_GT(lines.size(), 1u);
      EXPECT_EQ(lines[1].substr(0, 19), c.second_file_begins);
    }
    std::size_t in_folder = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++in_folder;
    EXPECT_EQ(in_folder, files.paths.size()) << "run.csv itself is not written";
  }
}

// The folder moved away: no new file can be made, the rows go on in the
// one being written (said once), and the next file begins once it is back.
TEST_F(HistoryRotationTest, ANewFileThatCannotBeMadeLeavesTheRowsInTheOldOne) {
  history.set_rotation(*parse_log_rotation("1k"));
  ASSERT_TRUE(history.open_history_log(base, false));
  // Rows without values are 44 bytes, so ten fit beside the header. These four leave the first
  // file below its limit when the folder moves.
  for (int s = 10; s < 14; ++s) tick_at(s);
  const std::string moved = home.file("moved");
  // The open file moves along with its folder and can still be written, but a new file at the old
  // path cannot be made.
  ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
  // The limit is passed in this stretch: 14 rows make 562 + 14 × 44 = 1178 bytes, all in the first
  // file.
  for (int s = 14; s < 24; ++s) tick_at(s);
  ASSERT_EQ(::rename(moved.c_str(), folder.c_str()), 0);
  for (int s = 24; s < 27; ++s) tick_at(s);
  const std::size_t said = static_cast<std::size_t>(std::count_if(debug.begin(), debug.end(), [&](const std::string& l) {
    return l.starts_with("History log cannot go on in a new file beside " + base);
  }));
  // Each further row tries or waits without saying it again, so the failure appears once however
  // long the folder is away.
  EXPECT_EQ(said, 1u);
  const HistoryFiles files = history_files(debug);
  ASSERT_GE(files.paths.size(), 2u);
  EXPECT_GT(read_file(files.paths[0]).size(), 1024u) << "the first file took the rows meanwhile";
  // Called without a size limit because the first file is above 1k by design; 4 + 10 + 3 rows must
  // all be found.
  EXPECT_EQ(rows_of(files).size(), 17u);
  EXPECT_EQ(shown_rows(), "17");
}

TEST_F(HistoryRotationTest, TheChoiceBesideTheLoggerShowsAndSetsTheRule) {
  Control& choice = form.combo_box(kHistoryRotationChoice);
  EXPECT_EQ(choice.selected_text(), "None");
  EXPECT_FALSE(choice.enabled()) << "no history log to start new files of";
  history.set_rotation(*parse_log_rotation("3k"));
  // Setting the rule in code is reflected in the choice, even for a size given as free text such
  // as "3k".
  EXPECT_EQ(choice.selected_text(), "3k");
  ASSERT_TRUE(history.open_history_log(base, false));
  EXPECT_TRUE(choice.enabled());
  ASSERT_TRUE(input.select(kHistoryRotationChoice, 0));
  // Entry 0 clears the rule, which equals a default LogRotation.
  EXPECT_EQ(history.rotation(), LogRotation{});
  for (int s = 10; s < 14; ++s) tick_at(s);
  const std::string first = history.history_log_path();
  ASSERT_TRUE(input.select(kHistoryRotationChoice, 2));
  EXPECT_EQ(history.rotation().kind, LogRotationKind::kDaily);
  tick_at(14);
  // A daily rule leaves the open file in use, as this row falls on the same day.
  EXPECT_EQ(history.history_log_path(), first);
  // From the next row on: the file gives way once it holds 1k.
  history.set_rotation(*parse_log_rotation("1k"));
  // The first file holds five rows and 782 bytes here, takes five more up to 1002, and the next
  // row starts a new file. All files therefore stay within 1024 bytes, and 5 + 15 rows are found
  // in total.
  for (int s = 15; s < 30; ++s) tick_at(s);
  EXPECT_NE(history.history_log_path(), first);
  EXPECT_EQ(rows_of(history_files(debug), 1024).size(), 20u);
}

}  // namespace
}  // namespace qrm
