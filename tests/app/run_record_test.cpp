/*
 * Checks the record of one finished run as a JSON line, as a summary for people and as an outcome
 * word taken from the exit code. A test fills in the fields of a RunRecord and compares the whole
 * text, so a changed key, order or rounding shows up. The helpers for strings, numbers and start
 * times are tested on their own.
 */
#include "app/run_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace qrm {
namespace {

TEST(RunRecord, StringsAreEscapedForJson) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\fw\\a.hex", "\"C:\\\\fw\\\\a.hex\""},
      {"Firmware Update Error\nWrite Error", "\"Firmware Update Error\\nWrite Error\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x01\x1f\x7f\t\r", "\"\\u0001\\u001f\\u007f\\t\\r\""},
      {"°C", "\"°C\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
  // JSON has no notation for NaN or infinity, so both become null.
  EXPECT_EQ(json_number(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(json_number(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(json_number(1.5), "1.5");
}

// The codes 130 and 143 follow the shell's rule of 128 plus the signal number, for SIGINT (2) and
// SIGTERM (15), and so count as cancelled.
TEST(RunRecord, OutcomeFollowsTheExitCode) {
  struct Case {
    int code;
    const char* outcome;
  } cases[] = {{0, "ok"}, {1, "failed"}, {3, "failed"}, {5, "failed"}, {130, "cancelled"}, {143, "cancelled"}};
  for (const Case& c : cases) {
    RunRecord r;
    r.exit_code = c.code;
    EXPECT_EQ(r.outcome(), c.outcome) << c.code;
  }
}

TEST(RunRecord, OneObjectOnOneLineAndTheSummaryLine) {
  RunRecord r;
  r.procedure = "update-firmware";
  r.serial_number = 12345;
  // Firmware versions are held in hundredths, so 425 is written as "4.25". The duration is rounded
  // to one decimal, from 41.24 to 41.2.
  r.firmware_before = 425;
  r.firmware_after = 426;
  r.duration_s = 41.24;
  r.started = "2026-12-20T18:07:19+01:00";
  // The value of a result goes into the JSON as it is: the text 3 comes out as a number without
  // quotes.
  r.results.push_back({"records", "3"});
  const std::string json = r.json();
  // The first line end found is also the last character, so the object lies on one line.
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(json,
            "{\"procedure\":\"update-firmware\",\"outcome\":\"ok\",\"exit_code\":0,\"error\":\"\","
            "\"serial_number\":12345,\"unique_id\":null,\"device_type\":null,\"hardware_version\":null,"
            "\"firmware_before\":\"4.25\",\"firmware_after\":\"4.26\",\"duration_s\":41.2,"
            "\"started\":\"2026-12-20T18:07:19+01:00\",\"results\":{\"records\":3}}\n");
  EXPECT_EQ(r.summary(), "ok serial=12345 firmware 4.25 -> 4.26 in 41.2 s");

  // Unknown fields still give one readable line: the serial number becomes "?", the detail stands
  // where the versions would, and the line end in the error becomes a blank.
  RunRecord failed;
  failed.procedure = "auto-tune";
  failed.exit_code = 1;
  failed.error = "Error. Check Error Number!\nmore";
  failed.summary_detail = "auto-tune CH1";
  EXPECT_EQ(failed.summary(), "failed serial=? auto-tune CH1 in 0.0 s: Error. Check Error Number! more");
}

TEST(RunRecord, StartTimeCarriesItsOffset) {
  // tzset makes the C library take up the changed variable.
  setenv("TZ", "UTC-2", 1);  // two hours east of Greenwich
  tzset();
  EXPECT_EQ(iso8601_local(0), "1970-01-01T02:00:00+02:00");
  // POSIX counts offsets west of Greenwich as positive, so this zone is three and a half hours
  // behind and the result falls on the day before.
  setenv("TZ", "UTC+3:30", 1);
  tzset();
  EXPECT_EQ(iso8601_local(0), "1969-12-31T20:30:00-03:30");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace qrm
