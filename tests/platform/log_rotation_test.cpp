/*
 * Follows a log rotation rule from its text to its effect: parsing and printing, the conversion
 * between civil time and milliseconds, the names of the rotated files, their creation, and the
 * decision when the next one is due. Times are passed in as fixed values, so the results don't
 * depend on the clock. The creation tests work on real files in a TestHome and close the
 * descriptors they are given.
 */
#include "platform/log_rotation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/test_env.h"

namespace qrm {
namespace {

// 64 bit constants, so products such as 2 * kGiB don't overflow an int.
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;

TEST(LogRotation, ParsesTheWordsAndSizes) {
  struct Case {
    const char* text;
    // nullopt means the text is refused, which differs from LogRotation{}, the valid rule "none".
    std::optional<LogRotation> want;
  } cases[] = {
      {"none", LogRotation{}},
      {"NONE", LogRotation{}},
      {"hourly", LogRotation{LogRotationKind::kHourly, 0}},
      {"Daily", LogRotation{LogRotationKind::kDaily, 0}},
      {"100k", LogRotation{LogRotationKind::kSize, 100 * kKiB}},
      {"100K", LogRotation{LogRotationKind::kSize, 100 * kKiB}},
      {"50M", LogRotation{LogRotationKind::kSize, 50 * kMiB}},
      {"2g", LogRotation{LogRotationKind::kSize, 2 * kGiB}},
      {"1024", LogRotation{LogRotationKind::kSize, 1024}},
      {"1k", LogRotation{LogRotationKind::kSize, kKiB}},
      // Too small to hold more than a header.
      {"1023", std::nullopt},
      {"0k", std::nullopt},
      {"0", std::nullopt},
      // Not a size.
      {"", std::nullopt},
      {"k", std::nullopt},
      {"1.5M", std::nullopt},
      {"-5M", std::nullopt},
      {"+5M", std::nullopt},
      {" 100k", std::nullopt},
      {"100k ", std::nullopt},
      {"100kB", std::nullopt},
      {"10T", std::nullopt},
      {"hour", std::nullopt},
      {"hourly\n", std::nullopt},
      // Sizes beyond 64 bits are no sizes, not small ones.
      {"99999999999999999999", std::nullopt},
      {"9999999999999999999G", std::nullopt},
      {"17179869184G", std::nullopt},
  };
  // The three oversized entries fail in different ways: 99999999999999999999 doesn't fit 64 bits
  // by itself, 9999999999999999999 fits but its product with G doesn't, and 17179869184G is 2^34 *
  // 2^30 = 2^64, which would wrap to exactly 0.
  for (const Case& c : cases) EXPECT_EQ(parse_log_rotation(c.text), c.want) << '"' << c.text << '"';
  // Needs an explicit length: as a plain C string in the table, the text would end at the NUL and
  // read as a valid "1k".
  EXPECT_EQ(parse_log_rotation(std::string_view("1k\0", 3)), std::nullopt) << "a NUL is no part of a size";
}

TEST(LogRotation, TheTextReadsBackAsTheSameRule) {
  // The text uses the largest unit that divides the size evenly: 1536 KiB is 1.5 MiB, so it stays
  // "1536k", and 1500 is no multiple of 1024, so it is written in bytes.
  struct Case {
    LogRotation rule;
    const char* text;
  } cases[] = {
      {{}, "none"},
      {{LogRotationKind::kHourly, 0}, "hourly"},
      {{LogRotationKind::kDaily, 0}, "daily"},
      {{LogRotationKind::kSize, 100 * kKiB}, "100k"},
      {{LogRotationKind::kSize, 1536 * kKiB}, "1536k"},
      {{LogRotationKind::kSize, 50 * kMiB}, "50M"},
      {{LogRotationKind::kSize, kGiB}, "1G"},
      {{LogRotationKind::kSize, 1500}, "1500"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_rotation_text(c.rule), c.text);
    EXPECT_EQ(parse_log_rotation(c.text), c.rule) << c.text;
  }
  // Every entry of the window's choice is a rule.
  for (std::string_view entry : log_rotation_choices()) EXPECT_TRUE(parse_log_rotation(entry)) << entry;
}

TEST(LogRotation, LocalTimesCountAsMillisecondsAndBack) {
  // Covers a leap day, the day after February in 2100, which is no leap year, and a time before
  // 1970, where the count is negative and division must round down rather than towards zero.
  const CivilTime cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},        {2026, 12, 20, 14, 30, 0, 0},  {2024, 2, 29, 23, 59, 59, 999},
      {2026, 12, 31, 23, 59, 59, 999}, {1969, 12, 31, 23, 59, 59, 1}, {2100, 3, 1, 0, 0, 0, 0},
  };
  for (const CivilTime& c : cases) EXPECT_EQ(civil_of_local_ms(local_ms_of(c)), c) << c.year << "-" << c.month;
  // The round trip only proves that the two conversions agree with each other; these fixed values
  // pin the zero point and the unit.
  EXPECT_EQ(local_ms_of({1970, 1, 2, 0, 0, 0, 0}), 86'400'000);
  EXPECT_EQ(local_ms_of({1969, 12, 31, 23, 59, 59, 999}), -1);
}

TEST(LogRotation, FilesAreNamedWithTheirStartTimeBeforeTheExtension) {
  const CivilTime start{2026, 12, 20, 14, 30, 0, 0};
  // The time goes before the last dot of the file name itself. A dot in a folder name, as in
  // /data.d/run, or at the start of the name, as in .hidden, begins no extension. Number 1 adds no
  // suffix.
  struct Case {
    const char* path;
    int number;
    const char* want;
  } cases[] = {
      {"run.csv", 1, "run-20261220-143000.csv"},
      {"/data/lab 3/run.csv", 1, "/data/lab 3/run-20261220-143000.csv"},
      {"/data/run.csv", 2, "/data/run-20261220-143000-2.csv"},
      {"/data/run.csv", 17, "/data/run-20261220-143000-17.csv"},
      {"/data/run", 1, "/data/run-20261220-143000"},
      {"run.tar.gz", 1, "run.tar-20261220-143000.gz"},
      {"/data/.hidden", 1, "/data/.hidden-20261220-143000"},
      {"/data.d/run", 1, "/data.d/run-20261220-143000"},
      {".log", 1, ".log-20261220-143000"},
  };
  for (const Case& c : cases) EXPECT_EQ(rotated_log_name(c.path, start, c.number), c.want);
  // Fields are padded with zeros and the 678 ms are dropped, so files begun within one second
  // share a name and need the number to differ.
  EXPECT_EQ(rotated_log_name("run.csv", {2027, 1, 2, 3, 4, 5, 678}), "run-20270102-030405.csv");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A name that is taken, by a file or by anything else, is never opened: the
// next number is, so two files begun in one second both keep their lines.
TEST(LogRotation, ANewFileNeverReplacesAnythingThatHasTheName) {
  test::TestHome home;
  const std::string base = home.file("run.csv");
  const CivilTime start{2026, 12, 20, 14, 30, 0, 0};
  std::ofstream(rotated_log_name(base, start, 1)) << "an earlier run";
  // The link points at nothing. A check that follows links would take the name as free, and
  // opening it would create the file elsewhere.
  ASSERT_EQ(::symlink(home.file("elsewhere").c_str(), rotated_log_name(base, start, 2).c_str()), 0);
  ASSERT_EQ(::mkfifo(rotated_log_name(base, start, 3).c_str(), 0600), 0);
  std::string created, error;
  const int fd = create_rotated_log(base, start, 0, created, error);
  ASSERT_GE(fd, 0) << error;
  // Names 1 to 3 are held by a file, a link and a fifo, so the fourth is the first free one.
  EXPECT_EQ(created, rotated_log_name(base, start, 4));
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  EXPECT_EQ(read_file(rotated_log_name(base, start, 1)), "an earlier run");
  struct stat st {};
  // lstat must fail here: nothing at all may exist under the link's destination.
  EXPECT_NE(::lstat(home.file("elsewhere").c_str(), &st), 0) << "the link was not followed";

  // The same start time again: the file just made now holds number 4, so 5 comes next.
  const int next = create_rotated_log(base, start, 0, created, error);
  ASSERT_GE(next, 0);
  EXPECT_EQ(created, rotated_log_name(base, start, 5));
  ::close(next);
}

TEST(LogRotation, AFileThatCannotBeMadeSaysWhy) {
  test::TestHome home;
  const CivilTime start{2026, 12, 20, 14, 30, 0, 0};
  // A missing folder, a path with no file name, an empty path, and a name with a NUL inside, which
  // needs the explicit length 5 and would be cut to "run" if passed on as a C string.
  for (const std::string& base :
       {home.file("no such folder/run.csv"), home.path() + "/", std::string(), std::string("run\0x", 5)}) {
    // Fresh strings in each round, so an old message can't satisfy the check for a reason.
    std::string created, error;
    EXPECT_EQ(create_rotated_log(base, start, 0, created, error), -1) << base;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(created.empty());
  }
}

TEST(LogRotation, TheScheduleCallsForANewFileAtTheSizeOrTheClocksHourOrDay) {
  // t1459 and t1500 lie one millisecond apart across an hour, t2359 and t0000 one millisecond
  // apart across midnight, so an error of one at either boundary shows.
  const std::int64_t t1459 = local_ms_of({2026, 12, 20, 14, 59, 59, 999});
  const std::int64_t t1500 = local_ms_of({2026, 12, 20, 15, 0, 0, 0});
  const std::int64_t t1410 = local_ms_of({2026, 12, 20, 14, 10, 0, 0});
  const std::int64_t t2359 = local_ms_of({2026, 12, 20, 23, 59, 59, 999});
  const std::int64_t t0000 = local_ms_of({2026, 12, 21, 0, 0, 0, 0});
  const LogRotation hourly{LogRotationKind::kHourly, 0};
  const LogRotation daily{LogRotationKind::kDaily, 0};
  // The limit is 1024 bytes: 954 + 70 reaches it exactly and still fits, while 955 + 70 = 1025
  // calls for a new file.
  const LogRotation size{LogRotationKind::kSize, 1000 + 24};
  // A file holding no more than its header is never due by size, even for a line of 5000 bytes;
  // otherwise a line longer than the limit would call for new files without end. Hourly compares
  // date and hour, so 14:10 a day later is due though the clock's hour is the same, but a clock
  // set back from 15:00 to 14:59 is not.
  struct Case {
    const char* what;
    LogRotation rule;
    std::int64_t started, line_at;
    std::uint64_t file_bytes, header_bytes, line_bytes;
    bool due;
  } cases[] = {
      {"no rule", {}, t1410, t0000, 1 << 30, 100, 100, false},
      {"hourly, same hour", hourly, t1410, t1459, 500, 100, 70, false},
      {"hourly, the next hour", hourly, t1410, t1500, 500, 100, 70, true},
      {"hourly, a day later", hourly, t1410, t1410 + 86'400'000, 500, 100, 70, true},
      {"hourly, clock set back", hourly, t1500, t1459, 500, 100, 70, false},
      {"hourly, an empty file", hourly, t1459, t1500, 0, 0, 70, true},
      {"daily, the next hour", daily, t1410, t1500, 500, 100, 70, false},
      {"daily, last ms of the day", daily, t1410, t2359, 500, 100, 70, false},
      {"daily, midnight", daily, t1410, t0000, 500, 100, 70, true},
      {"size, the line fits", size, t1410, t1410, 954, 100, 70, false},
      {"size, the line would pass it", size, t1410, t1410, 955, 100, 70, true},
      {"size, only the header so far", size, t1410, t1410, 100, 100, 5000, false},
      {"size, nothing yet", size, t1410, t1410, 0, 0, 5000, false},
      {"size, hours do not count", size, t1410, t0000, 500, 100, 70, false},
  };
  for (const Case& c : cases) {
    // A new schedule for each case, so no start time or rule carries over.
    LogRotationSchedule s;
    s.set_rule(c.rule);
    s.file_started(c.started);
    EXPECT_EQ(s.due(c.line_at, c.file_bytes, c.header_bytes, c.line_bytes), c.due) << c.what;
  }
}

}  // namespace
}  // namespace qrm
