#include "recorder/dso_logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <regex>
#include <sstream>

#include "platform/number_format.h"
#include "recorder_rig.h"
#include "support/scoped_zone.h"
#include "support/small_disk.h"
#include "support/test_env.h"

namespace qrm {
namespace {

using test::RecorderRig;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = line.find(';', at);
    out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return out;
    at = end + 1;
  }
}

struct LoggerTest : ::testing::Test {
  void SetUp() override {
    set_current_number_format(NumberFormat::from_locale_name("de_DE"));
    r.dev.position = 500;
    r.tick();
  }
  void TearDown() override { set_current_number_format(NumberFormat()); }
  std::vector<std::string> stop_and_read() {
    r.dso.logger().DSO_CsvStopLogging();
    return lines_of(read_file(path));
  }

  test::TestHome home;
  std::string path = home.file("Real Time Log.csv");
  RecorderRig r;
};

TEST_F(LoggerTest, HeaderThenOneLinePerSetWithTheFormulaOnTheFirstOnly) {
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  EXPECT_FALSE(r.form.button("button_DSO_StartLogging").enabled());
  EXPECT_TRUE(r.form.button("button_DSO_StopLogging").enabled());
  r.tick(12, 1000);
  r.tick(10, 1000);
  EXPECT_EQ(r.form.label("label_DSO_NrOfLogEntrys").text(), "12") << "the count before this step's lines";
  const auto lines = stop_and_read();
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], kDsoCsvHeader);
  const auto first = fields_of(lines[1]);
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[0].size(), 19u) << "yyyy-MM-dd HH:mm:ss";
  EXPECT_EQ(first[1].size(), 3u);
  EXPECT_EQ(first[2], "=A2+B2/86400000");
  EXPECT_EQ(first[3], "500");
  EXPECT_EQ(first[4], "100500");
  EXPECT_EQ(first[9], "600500");
  EXPECT_EQ(fields_of(lines[2])[2], "");
  EXPECT_EQ(fields_of(lines[22])[3], "521");
  EXPECT_TRUE(r.form.button("button_DSO_StartLogging").enabled());
}

// The choice beside "Start Logging" counts for the whole file: ISO times with
// their offset in column A, the milliseconds kept in B, and no formula in C
// (it would add the milliseconds to a time that has them already).
TEST_F(LoggerTest, IsoTimesKeepTheMillisecondsFieldAndLeaveOutTheFormula) {
  test::ScopedZone zone("IST-5:30");
  r.dso.logger().set_time_format(TimeFormat::kIso);
  ASSERT_TRUE(r.form.check_box("checkBox_DSO_IsoTimes").checked());
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.form.check_box("checkBox_DSO_IsoTimes").set_checked(false);
  r.tick(12, 1000);
  r.link.gbServiceComOK = false;
  r.tick();
  const auto lines = stop_and_read();
  ASSERT_EQ(lines.size(), 1u + 12 + 1);
  EXPECT_EQ(lines[0], kDsoCsvHeader);
  const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.(\d{3})\+05:30)");
  std::string previous;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = fields_of(lines[i]);
    ASSERT_EQ(f.size(), i + 1 < lines.size() ? 10u : 4u) << lines[i];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(f[0], m, iso)) << lines[i];
    EXPECT_EQ(f[1], m[1].str()) << lines[i];
    EXPECT_EQ(f[2], "") << lines[i];
    // Same zone, same width: the sets' texts sort as their instants do.
    if (f.size() == 10) {
      EXPECT_GT(f[0], previous) << lines[i];
    }
    previous = f[0];
  }
  EXPECT_EQ(fields_of(lines[1])[3], "500");
  EXPECT_EQ(fields_of(lines.back())[3], "Connection Lost!");

  // The next file takes the choice as it stands then.
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.link.gbServiceComOK = true;
  r.tick();
  r.tick(10, 1000);
  const auto local = stop_and_read();
  ASSERT_GE(local.size(), 2u);
  EXPECT_EQ(fields_of(local[1])[0].size(), 19u) << local[1];
  EXPECT_EQ(fields_of(local[1])[2], "=A2+B2/86400000");
}

TEST_F(LoggerTest, ValuesUseTheUsersNumberFormat) {
  r.dev.override_data = [](int channel, std::uint16_t from) -> std::optional<std::string> {
    std::string p;
    append_ui_hex(p, static_cast<std::uint16_t>(from + 10));
    append_uc_hex(p, 0);
    append_ui_hex(p, 10);
    for (int k = 0; k < 10; ++k) append_float_hex(p, channel == 1 ? 25.125f : -0.5f);
    return p;
  };
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(10, 1000);
  const auto f = fields_of(stop_and_read()[1]);
  EXPECT_EQ(f[4], "25,125");
  EXPECT_EQ(f[5], "-0,5");
}

TEST_F(LoggerTest, ALinkLossBeforeTheFirstLineCarriesTheFormulaAndIsWrittenOncePerOutage) {
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.link.gbServiceComOK = false;
  for (int i = 0; i < 5; ++i) r.tick();
  r.link.gbServiceComOK = true;
  r.tick();  // resynchronises
  r.tick(10, 1000);
  r.link.gbServiceComOK = false;
  for (int i = 0; i < 3; ++i) r.tick();
  const auto lines = stop_and_read();
  ASSERT_EQ(lines.size(), 1u + 1 + 10 + 1);
  const auto lost = fields_of(lines[1]);
  ASSERT_EQ(lost.size(), 4u);
  EXPECT_EQ(lost[2], "=A2+B2/86400000");
  EXPECT_EQ(lost[3], "Connection Lost!");
  EXPECT_EQ(fields_of(lines[2])[2], "") << "the formula went on the connection-lost line";
  EXPECT_EQ(fields_of(lines[12])[2], "");
  EXPECT_EQ(fields_of(lines[12])[3], "Connection Lost!");
  EXPECT_EQ(r.form.label("label_DSO_NrOfLogEntrys").text(), "0") << "connection-lost lines do not count";
}

TEST_F(LoggerTest, ASetThatNeverCompletesIsWrittenWithEmptyCellsOnceNewerSetsAreComplete) {
  // Channel 3 loses position 503 on the way: the reply skips it.
  r.dev.override_data = [](int channel, std::uint16_t from) -> std::optional<std::string> {
    if (channel != 3 || from != 500) return std::nullopt;
    std::string p;
    append_ui_hex(p, 510);
    append_uc_hex(p, 0);
    append_ui_hex(p, 3);
    for (int k = 0; k < 3; ++k)
      append_float_hex(p, test::counter_value(3, static_cast<std::uint16_t>(500 + k)));
    return p;
  };
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(10, 1000);
  r.dev.override_data = nullptr;
  r.tick(10, 1000);
  const auto lines = stop_and_read();
  ASSERT_EQ(lines.size(), 21u);
  for (int k = 0; k < 20; ++k) {
    const auto f = fields_of(lines[static_cast<std::size_t>(k + 1)]);
    ASSERT_EQ(f[3], std::to_string(500 + k));
    const bool missing = k >= 3 && k < 10;
    EXPECT_EQ(f[6].empty(), missing) << "position " << 500 + k;
    EXPECT_FALSE(f[7].empty());
  }
}

TEST_F(LoggerTest, ALoggerOverrunByTheRingSaysHowManySetsWereLost) {
  // Channel 6 skips every sample for a while, so no set completes and the
  // ring laps the logger before it can write anything.
  r.dev.override_data = [this](int channel, std::uint16_t) -> std::optional<std::string> {
    if (channel != 6) return std::nullopt;
    std::string p;
    append_ui_hex(p, r.dev.position);
    append_uc_hex(p, 0);
    append_ui_hex(p, 0);
    return p;
  };
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  // 12000 sets at 10 Hz, none complete.
  for (int t = 0; t < 30; ++t) r.tick(400, 40'000);
  r.dev.override_data = nullptr;
  r.tick(10, 1000);  // ten complete sets
  const auto lines = stop_and_read();
  ASSERT_EQ(lines.size(), 2u + kDsoCacheSize);
  const auto lost = fields_of(lines[1]);
  ASSERT_EQ(lost.size(), 4u);
  EXPECT_EQ(lost[2], "=A2+B2/86400000");
  EXPECT_EQ(lost[3], "1010 Sets Lost!");
  // The run's total, as telemetry reports it, counts them once.
  EXPECT_EQ(r.dso.logger().sets_lost_total(), 1010u);
  // Then the oldest set the ring still held, and no position repeated or
  // skipped; the sets without channel 6 have an empty cell there.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const auto f = fields_of(lines[i]);
    ASSERT_EQ(std::stol(f[3]), (500 + 1010 + static_cast<long>(i) - 2) % 65536) << i;
    ASSERT_EQ(f[9].empty(), i < lines.size() - 10) << i;
  }
}

TEST_F(LoggerTest, AFileThatMayNotBeWrittenIsRefusedAndLeftAlone) {
  { std::ofstream(path) << "keep me"; }
  ::chmod(path.c_str(), 0444);
  for (const std::string& target : {path, home.file("no-such-folder/log.csv"), home.path()}) {
    EXPECT_FALSE(r.dso.logger().DSO_CsvStartLogging(target)) << target;
    ASSERT_FALSE(r.form.message_log().empty());
    EXPECT_EQ(r.form.message_log().back().title, "QRM Service Software");
    EXPECT_EQ(r.form.message_log().back().text, "File is not writable.");
    EXPECT_EQ(r.form.message_log().back().icon, MessageIcon::Error);
    EXPECT_TRUE(r.form.button("button_DSO_StartLogging").enabled());
  }
  EXPECT_EQ(read_file(path), "keep me");
}

TEST_F(LoggerTest, AnOlderFileStaysWholeUntilTheNewLogIsStopped) {
  { std::ofstream(path) << "old log"; }
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(10, 1000);
  EXPECT_EQ(read_file(path), "old log");
  EXPECT_EQ(stop_and_read().size(), 11u);
}

TEST_F(LoggerTest, ANewFileGrowsUnderItsOwnNameWhileLogging) {
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(10, 1000);
  // Lines reach the file as they are taken, so a lab can follow it.
  EXPECT_GT(lines_of(read_file(path)).size(), 1u);
  EXPECT_EQ(stop_and_read().size(), 11u);
}

TEST_F(LoggerTest, AFileRemovedWhileLoggingStopsTheLoggerWithAMessage) {
  struct Case {
    const char* what;
    bool older_file;  // an older file is replaced through a hidden file beside it
  };
  for (const Case c : {Case{"new file", false}, Case{"replacing an older file", true}}) {
    SCOPED_TRACE(c.what);
    ::unlink(path.c_str());
    if (c.older_file) std::ofstream(path) << "old log";
    ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
    r.tick(10, 1000);
    // Remove the file the lines go to.
    int removed = 0;
    if (c.older_file) {
      DIR* d = ::opendir(home.path().c_str());
      ASSERT_NE(d, nullptr);
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(".Real Time Log.csv.", 0) == 0) removed += ::unlink(home.file(name).c_str()) == 0;
      }
      ::closedir(d);
    } else {
      removed = ::unlink(path.c_str()) == 0;
    }
    ASSERT_EQ(removed, 1);
    const std::size_t boxes = r.form.message_log().size();
    r.tick(10, 1000);
    EXPECT_FALSE(r.dso.logger().logging());
    EXPECT_TRUE(r.form.button("button_DSO_StartLogging").enabled());
    EXPECT_FALSE(r.form.button("button_DSO_StopLogging").enabled());
    ASSERT_GT(r.form.message_log().size(), boxes);
    EXPECT_EQ(r.form.message_log().back().text, "File is not writable.");
  }
}

// After an outage the recorder asks again from the first set it did not
// have: a set the device still holds reaches the file once, and only what it
// no longer holds is missing, counted exactly in one line where it is missing.
TEST_F(LoggerTest, AnOutageLosesOnlyWhatTheDeviceNoLongerHolds) {
  struct Case {
    const char* what;
    int outage_ticks;  // of 100 ms
    std::uint64_t device_holds;
  } cases[] = {
      {"a second's outage", 10, 16384},
      {"a glitch of one tick", 1, 16384},
      {"an outage longer than the device holds", 60, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestHome own;
    const std::string file = own.file("log.csv");
    RecorderRig rig;
    rig.form.label("label_PAR_TCTRL_CYCLE1").set_text("80Hz/90Hz");
    test::ClockDevice d;
    d.start_ms = static_cast<double>(rig.local_ms) - 1000;
    d.capacity = c.device_holds;
    rig.use_clock_device(d);
    rig.clock_tick(100);
    ASSERT_TRUE(rig.dso.logger().DSO_CsvStartLogging(file));
    for (int t = 0; t < 30; ++t) rig.clock_tick(100);
    rig.link.gbServiceComOK = false;
    for (int t = 0; t < c.outage_ticks; ++t) rig.clock_tick(100);
    rig.link.gbServiceComOK = true;
    rig.clock_tick(100);  // resynchronises
    // What the device holds when it is asked again.
    rig.local_ms += 100;
    d.now_ms = rig.local_ms;
    const std::uint64_t oldest_held = d.recorded() - std::min(d.recorded(), d.capacity);
    rig.local_ms -= 100;
    for (int t = 0; t < 30; ++t) rig.clock_tick(100);
    rig.dso.logger().DSO_CsvStopLogging();

    const auto lines = lines_of(read_file(file));
    long previous = -1;
    long gap = 0;
    long reported = 0;
    long first_after_gap = -1;
    std::size_t data = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto f = fields_of(lines[i]);
      ASSERT_GE(f.size(), 4u) << lines[i];
      if (f[3] == "Connection Lost!") continue;
      if (f[3].find(" Sets Lost!") != std::string::npos) {
        reported += std::stol(f[3]);
        continue;
      }
      const long id = std::stol(f[3]);
      if (previous >= 0 && id != previous + 1) {
        gap += id - previous - 1;
        first_after_gap = id;
      }
      previous = id;
      ++data;
    }
    EXPECT_GT(data, 400u);
    EXPECT_EQ(reported, gap) << "every missing set is counted, and only those";
    if (c.device_holds > 1000) {
      EXPECT_EQ(gap, 0);
    } else {
      EXPECT_GT(gap, 0);
      EXPECT_EQ(first_after_gap, static_cast<long>(oldest_held)) << "the oldest set the device held";
    }
  }
}

// A stop takes the link down on purpose; the log ends with its last set.
TEST_F(LoggerTest, AStopWritesNoConnectionLostLine) {
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(12, 1000);
  r.tx.set_stop_request([] { return true; });
  r.tick(10, 100);
  r.tick(10, 100);
  r.dso.shutdown();
  const auto lines = lines_of(read_file(path));
  ASSERT_GT(lines.size(), 2u);
  for (const std::string& l : lines) EXPECT_EQ(l.find("Connection Lost!"), std::string::npos) << l;
  EXPECT_EQ(r.debug_count("Exception in DSO"), 0u);
}

// --- a new file now and then (--log-rotate) -------------------------------------

// The files of a log in the order the logger began them, as its debug
// output names them, each with the sets it said the file holds (the last
// one's count is not said: -1).
struct LogFiles {
  std::vector<std::string> paths;
  std::vector<long> sets_said;
};

LogFiles files_from_debug(const FormModel& form) {
  constexpr std::string_view kBegins = "the recorder log begins in ";
  constexpr std::string_view kGoesOn = "the recorder log goes on in ";
  LogFiles out;
  for (const std::string& line : form.find("textBox_debug")->lines()) {
    if (line.starts_with(kBegins)) {
      out.paths.push_back(line.substr(kBegins.size()));
      out.sets_said.push_back(-1);
    } else if (line.starts_with(kGoesOn)) {
      const std::size_t after = line.find(" after ", kGoesOn.size());
      out.paths.push_back(line.substr(kGoesOn.size(), after - kGoesOn.size()));
      if (out.sets_said.size() >= 1) out.sets_said.back() = std::stol(line.substr(after + 7));
      out.sets_said.push_back(-1);
    }
  }
  return out;
}

// "yyyy-MM-dd HH:mm:ss" -> "yyyyMMdd-HHmmss", as a file's name carries it.
std::string name_stamp(const std::string& date_time) {
  std::string out;
  for (const char c : date_time.substr(0, 10))
    if (c != '-') out += c;
  out += '-';
  for (const char c : date_time.substr(11, 8))
    if (c != ':') out += c;
  return out;
}

// What the files of one log hold together, checked line by line: the header
// first in each, the formula on each file's first line only, whole lines.
struct SeriesCheck {
  long first_id = -1;
  long last_id = -1;
  long data = 0;
  long gap = 0;       // positions missing between two sets written
  long reported = 0;  // the sum of the "N Sets Lost!" lines
  std::vector<std::string> problems;
};

SeriesCheck check_series(const std::vector<std::string>& paths, const std::string& base_stem,
                         std::uint64_t max_bytes = 0) {
  SeriesCheck c;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const std::string text = read_file(paths[k]);
    const auto lines = lines_of(text);
    const std::string where = "file " + std::to_string(k) + " (" + paths[k] + ")";
    if (max_bytes > 0 && text.size() > max_bytes) c.problems.push_back(where + " is larger than the size");
    if (lines.empty() || lines[0] != kDsoCsvHeader) {
      c.problems.push_back(where + " does not begin with the header");
      continue;
    }
    const std::string name = paths[k].substr(paths[k].rfind('/') + 1);
    if (!name.starts_with(base_stem + "-") || !name.ends_with(".csv"))
      c.problems.push_back(where + " is not named after the log");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].find("<no CR LF>") != std::string::npos) c.problems.push_back(where + ": a broken line");
      const auto f = fields_of(lines[i]);
      if (f.size() < 4) {
        c.problems.push_back(where + ": " + lines[i]);
        continue;
      }
      if ((f[2] == std::string(kDsoCsvFormula)) != (i == 1))
        c.problems.push_back(where + ": the formula on line " + std::to_string(i));
      // A later file is named with the time of its first line.
      if (i == 1 && k > 0 && name.substr(base_stem.size() + 1, 15) != name_stamp(f[0]))
        c.problems.push_back(where + " is not named with its first line's time " + f[0]);
      if (f[3].find(" Sets Lost!") != std::string::npos) {
        c.reported += std::stol(f[3]);
        continue;
      }
      if (f.size() != 10) {
        c.problems.push_back(where + ": " + lines[i]);
        continue;
      }
      const long id = std::stol(f[3]);
      if (c.last_id >= 0) {
        // Positions are 16 bits and wrap.
        const long step = (id - c.last_id + 65536) % 65536;
        if (step == 0 || step > 32768) c.problems.push_back(where + ": position " + f[3] + " again");
        c.gap += step - 1;
      }
      if (c.first_id < 0) c.first_id = id;
      c.last_id = id;
      ++c.data;
      if (f[4] != std::to_string(100000 + id)) c.problems.push_back(where + ": value " + f[4]);
    }
  }
  return c;
}

long data_lines_in(const std::string& path) {
  long n = 0;
  for (const std::string& l : lines_of(read_file(path))) n += fields_of(l).size() == 10 && l != kDsoCsvHeader;
  return n;
}

// A real small disk that fills up while the logger runs and is freed again:
// every line in the file is whole, logging goes on once there is space, the
// gap is one line with its exact count, and an older file of the same name is
// not replaced by the incomplete log. The same holds across the files of a
// log that starts a new file at a size. Needs a mount namespace of its own
// for the tmpfs; skipped where the system does not give one.
TEST(DsoLoggerDisk, AFullDiskCutsBackToWholeLinesAndLoggingGoesOnWhenSpaceReturns) {
  test::TestHome home;
  const std::string folder = home.file("small");
  ::mkdir(folder.c_str(), 0700);
  test::ScopedZone zone{"UTC"};
  struct Case {
    bool older_file;
    const char* rotation;
  } cases[] = {{false, "none"}, {true, "none"}, {false, "2k"}};
  const int status = test::run_on_small_disk(folder, "64k", [&] {
    int failures = 0;
    for (const Case& c : cases) {
      const std::string path = folder + "/log.csv";
      ::unlink(path.c_str());
      for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
      if (c.older_file) std::ofstream(path) << "older log\r\n";
      RecorderRig r;
      r.dev.position = 500;
      r.tick();
      r.dso.logger().set_rotation(*parse_log_rotation(c.rotation));
      if (!r.dso.logger().DSO_CsvStartLogging(path)) failures |= 1;
      r.tick(20, 2000);
      // Fill the disk to the last byte.
      const std::string filler = folder + "/filler";
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
      const std::string block(4096, 'x');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      while (::write(fd, block.data(), 1) > 0) {
      }
      ::close(fd);
      for (int t = 0; t < 5; ++t) r.tick(10, 1000);  // refused
      if (r.dso.logger().write_failure().empty()) failures |= 2;
      ::unlink(filler.c_str());
      for (int t = 0; t < 5; ++t) r.tick(10, 1000);
      r.dso.logger().DSO_CsvStopLogging();
      if (c.older_file && read_file(path) != "older log\r\n") failures |= 4;
      std::vector<std::string> files = files_from_debug(r.form).paths;
      if (files.empty()) files.push_back(c.older_file ? folder + "/log.incomplete.csv" : path);
      std::size_t in_folder = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++in_folder;
      // One file a step while the disk refuses would litter the folder.
      if (in_folder != files.size() + (c.older_file ? 1 : 0) || files.size() > 6) failures |= 128;
      const SeriesCheck s = check_series(files, c.older_file ? "log.incomplete" : "log");
      for (const std::string& p : s.problems) {
        if (p.find("named") == std::string::npos) failures |= 8;
      }
      if (s.gap == 0 || s.reported != s.gap) failures |= 32;
      if (s.last_id != 500 + 20 + 100 - 1 || s.data < 40) failures |= 64;  // went on to the last set
    }
    return failures;
  });
  if (status == test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(status, 0) << "1: not started, 2: no failure noted, 4: older file changed, 8: a file without its "
                          "header or with a broken line, 32: gap not counted exactly, 64: logging did not go on, "
                          "128: files left that the log did not begin";
}

struct RotationTest : LoggerTest {
  test::ScopedZone zone{"UTC"};
  std::string folder = home.file("logs");
  std::string base = folder + "/run.csv";
  RotationTest() { ::mkdir(folder.c_str(), 0700); }
};

TEST_F(RotationTest, BySizeEverySetGoesToOneFileAndEachFileBeginsWithItsHeader) {
  struct Case {
    const char* what;
    const char* size;
    int ticks;
    const char* speed;
    int sets_per_tick;
    std::int64_t ms_per_tick;
    bool same_second;  // several files begin in one second
  } cases[] = {
      {"a new file every few seconds", "2k", 60, "10Hz", 10, 1000, false},
      {"several new files in one second", "1k", 60, "80Hz/90Hz", 9, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0700);
    RecorderRig rig;
    rig.form.label("label_PAR_TCTRL_CYCLE1").set_text(c.speed);
    rig.dev.position = 500;
    rig.tick();
    const LogRotation rule = *parse_log_rotation(c.size);
    rig.dso.logger().set_rotation(rule);
    ASSERT_TRUE(rig.dso.logger().DSO_CsvStartLogging(base));
    for (int t = 0; t < c.ticks; ++t) rig.tick(c.sets_per_tick, c.ms_per_tick);
    rig.dso.logger().DSO_CsvStopLogging();

    const LogFiles files = files_from_debug(rig.form);
    ASSERT_GE(files.paths.size(), 5u);
    std::set<std::string> distinct(files.paths.begin(), files.paths.end());
    EXPECT_EQ(distinct.size(), files.paths.size()) << "a file began twice";
    std::size_t in_folder = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++in_folder;
    EXPECT_EQ(in_folder, files.paths.size()) << "no other file, and run.csv itself is not written";
    EXPECT_EQ(files.paths[0], rotated_log_name(base, civil_of_local_ms(rig.local_ms - c.ticks * c.ms_per_tick)));
    const SeriesCheck s = check_series(files.paths, "run", rule.max_bytes);
    for (const std::string& p : s.problems) ADD_FAILURE() << p;
    EXPECT_EQ(s.first_id, 500);
    // All but a last batch too small to be stamped yet.
    EXPECT_GT(s.data, static_cast<long>(c.sets_per_tick) * c.ticks - 10);
    EXPECT_EQ(s.last_id - s.first_id + 1, s.data);
    EXPECT_EQ(s.gap, 0);
    EXPECT_EQ(s.reported, 0);
    for (std::size_t k = 0; k + 1 < files.paths.size(); ++k)
      EXPECT_EQ(files.sets_said[k], data_lines_in(files.paths[k])) << "the count said for file " << k;
    const bool numbered = std::any_of(files.paths.begin(), files.paths.end(),
                                      [](const std::string& p) { return p.ends_with("-2.csv"); });
    EXPECT_EQ(numbered, c.same_second);
    EXPECT_EQ(rig.form.message_log().size(), 0u);
  }
}

// The line's own time decides: every set taken before the full hour (or
// midnight) is in the first file, every later one in the next.
TEST_F(RotationTest, HourlyAndDailyFilesChangeAtTheLocalClocksBoundary) {
  struct Case {
    const char* rule;
    CivilTime start;     // local time when logging starts
    CivilTime boundary;  // where the second file begins
  } cases[] = {
      {"hourly", {2026, 12, 20, 14, 59, 50, 0}, {2026, 12, 20, 15, 0, 0, 0}},
      {"daily", {2026, 12, 20, 23, 59, 50, 0}, {2026, 12, 21, 0, 0, 0, 0}},
      {"daily", {2026, 12, 31, 23, 59, 50, 0}, {2027, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.boundary.day));
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0700);
    RecorderRig rig;
    rig.local_ms = local_ms_of(c.start) - 1000;
    rig.dev.position = 500;
    rig.tick(0, 1000);
    rig.dso.logger().set_rotation(*parse_log_rotation(c.rule));
    ASSERT_TRUE(rig.dso.logger().DSO_CsvStartLogging(base));
    for (int t = 0; t < 30; ++t) rig.tick(10, 1000);
    rig.dso.logger().DSO_CsvStopLogging();

    const LogFiles files = files_from_debug(rig.form);
    ASSERT_EQ(files.paths.size(), 2u);
    EXPECT_EQ(files.paths[0], rotated_log_name(base, c.start));
    const std::string boundary = format_dso_time(local_ms_of(c.boundary));
    for (std::size_t k = 0; k < 2; ++k) {
      const auto lines = lines_of(read_file(files.paths[k]));
      ASSERT_GT(lines.size(), 2u);
      for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i] < boundary, k == 0) << "file " << k << ": " << lines[i];
    }
    const SeriesCheck s = check_series(files.paths, "run");
    for (const std::string& p : s.problems) ADD_FAILURE() << p;
    EXPECT_EQ(s.data, 300);
    EXPECT_EQ(s.gap, 0);
  }
}

// The night the clocks go back (Berlin, 25 Oct 2026, 03:00 CEST -> 02:00
// CET): the hour the clock shows twice goes to one file, no name is made
// twice, and the next full hour begins the next file.
TEST_F(RotationTest, HourlyFilesAcrossTheNightTheClocksGoBack) {
  test::ScopedZone berlin{"Europe/Berlin"};
  RecorderRig rig;
  rig.local_ms = test::utc_ms(2026, 10, 24, 23, 59, 40, 0);  // 01:59:40 CEST
  rig.dev.position = 500;
  rig.tick(0, 10'000);
  rig.dso.logger().set_rotation({LogRotationKind::kHourly, 0});
  ASSERT_TRUE(rig.dso.logger().DSO_CsvStartLogging(base));
  // To 03:00:30 CET, in ticks of 10 s.
  while (rig.local_ms < test::utc_ms(2026, 10, 25, 2, 0, 30, 0)) rig.tick(100, 10'000);
  rig.dso.logger().DSO_CsvStopLogging();
  const LogFiles files = files_from_debug(rig.form);
  ASSERT_EQ(files.paths.size(), 3u);
  EXPECT_EQ(files.paths[0], folder + "/run-20261025-015950.csv");
  EXPECT_EQ(files.paths[1], folder + "/run-20261025-020000.csv");
  EXPECT_EQ(files.paths[2], folder + "/run-20261025-030000.csv");
  EXPECT_EQ(files.sets_said[1], 2 * 36'000) << "two hours shown as 02:00 to 02:59";
  const SeriesCheck s = check_series(files.paths, "run");
  for (const std::string& p : s.problems) ADD_FAILURE() << p;
  EXPECT_EQ(s.gap, 0);
}

// A new file that cannot be made (the folder was moved away): the lines go
// on in the file being written, said once, and the next file begins when the
// folder is back. Nothing is lost or written twice.
TEST_F(RotationTest, ANewFileThatCannotBeMadeLeavesTheLinesInTheOldOne) {
  r.dso.logger().set_rotation(*parse_log_rotation("2k"));
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(base));
  r.tick(10, 1000);
  const std::string moved = home.file("moved");
  ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
  for (int t = 0; t < 10; ++t) r.tick(10, 1000);
  EXPECT_EQ(r.debug_count("the recorder log cannot go on in a new file beside " + base), 1u);
  ASSERT_EQ(::rename(moved.c_str(), folder.c_str()), 0);
  for (int t = 0; t < 3; ++t) r.tick(10, 1000);
  r.dso.logger().DSO_CsvStopLogging();
  const LogFiles files = files_from_debug(r.form);
  ASSERT_GE(files.paths.size(), 2u);
  EXPECT_GT(read_file(files.paths[0]).size(), 2048u) << "the first file took the lines meanwhile";
  const SeriesCheck s = check_series(files.paths, "run");
  for (const std::string& p : s.problems) ADD_FAILURE() << p;
  EXPECT_EQ(s.data, 140);
  EXPECT_EQ(s.gap, 0);
  EXPECT_TRUE(r.dso.logger().write_failure().empty()) << "no line was lost";
  EXPECT_TRUE(r.form.message_log().empty());
}

// An older file of the log's name is replaced only by a whole log, also
// when a rule set while logging moves the lines on to new files: the file
// written so far takes its place then, and the older one stays whole until.
TEST_F(RotationTest, AnOlderFileIsReplacedWholeWhenTheLogMovesOnToNewFiles) {
  { std::ofstream(path) << "old log"; }
  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(10, 1000);
  EXPECT_EQ(read_file(path), "old log");
  r.dso.logger().set_rotation(*parse_log_rotation("1k"));
  for (int t = 0; t < 3; ++t) r.tick(10, 1000);
  EXPECT_NE(r.dso.logger().file_path(), path);
  const auto replaced = lines_of(read_file(path));
  ASSERT_GE(replaced.size(), 2u);
  EXPECT_EQ(replaced[0], kDsoCsvHeader);
  r.dso.logger().DSO_CsvStopLogging();
  std::vector<std::string> files{path};
  for (const std::string& p : files_from_debug(r.form).paths) files.push_back(p);
  ASSERT_GE(files.size(), 2u);
  const SeriesCheck s = check_series(std::vector<std::string>(files.begin() + 1, files.end()), "Real Time Log");
  for (const std::string& p : s.problems) ADD_FAILURE() << p;
  EXPECT_EQ(static_cast<long>(replaced.size()) - 1 + s.data, 40);
  EXPECT_EQ(s.first_id, 500 + static_cast<long>(replaced.size()) - 1);
  EXPECT_TRUE(r.dso.logger().write_failure().empty());
  EXPECT_TRUE(r.form.message_log().empty());
}

// The rule may change while logging: from the next line on.
TEST_F(RotationTest, TheChoiceBesideTheLoggerShowsAndSetsTheRule) {
  Control& choice = r.form.combo_box(kDsoRotationChoice);
  EXPECT_EQ(choice.selected_text(), "None");
  r.dso.logger().set_rotation(*parse_log_rotation("64k"));
  EXPECT_EQ(choice.selected_text(), "64k") << "a size no entry names gets one";
  r.dso.logger().set_rotation(*parse_log_rotation("10M"));
  EXPECT_EQ(choice.selected_text(), "10M");
  EXPECT_EQ(choice.items().size(), log_rotation_choices().size() + 1);
  choice.set_selected(0);
  r.dso.logger().rotation_picked();
  EXPECT_EQ(r.dso.logger().rotation(), LogRotation{});

  ASSERT_TRUE(r.dso.logger().DSO_CsvStartLogging(path));
  r.tick(30, 3000);
  choice.set_selected(3);  // "1M" would take hours here; the first file stays
  ASSERT_EQ(choice.selected_text(), "1M");
  r.dso.logger().rotation_picked();
  r.tick(10, 1000);
  EXPECT_EQ(r.dso.logger().file_path(), path);
  r.dso.logger().set_rotation(*parse_log_rotation("1k"));
  r.tick(10, 1000);
  EXPECT_NE(r.dso.logger().file_path(), path) << "a file larger than 1k gives way at the next line";
  r.dso.logger().DSO_CsvStopLogging();
  const auto first = lines_of(read_file(path));
  EXPECT_EQ(first.size(), 1u + 40);
  const SeriesCheck s = check_series({r.dso.logger().file_path()}, "Real Time Log");
  for (const std::string& p : s.problems) ADD_FAILURE() << p;
  EXPECT_EQ(s.first_id, 540);
}

struct ZoneCase {
  const char* zone;
  std::int64_t utc;
  const char* iso;    // the ISO time; its milliseconds follow as the second field
  const char* local;  // the local format's two fields, as always
};

// The named zones read the system's zone files; the rule strings beside them
// need none and must agree.
constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kBerlinRule = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "America/New_York";
constexpr const char* kNewYorkRule = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kKolkata = "Asia/Kolkata";

TEST(DsoTime, BothFormatsInZonesAcrossTheirDaylightSavingChanges) {
  const ZoneCase cases[] = {
      {"UTC", test::utc_ms(2026, 12, 20, 13, 30, 0, 123), "2026-12-20T13:30:00.123+00:00", "2026-12-20 13:30:00;123"},
      {kBerlin, test::utc_ms(2026, 12, 20, 13, 30, 0, 123), "2026-12-20T14:30:00.123+01:00",
       "2026-12-20 14:30:00;123"},
      // The change back on 2026-10-25: 03:00 summer time becomes 02:00, so
      // the hour from 02:00 is lived twice and only the offset tells them apart.
      {kBerlin, test::utc_ms(2026, 10, 25, 0, 30, 0, 0), "2026-10-25T02:30:00.000+02:00", "2026-10-25 02:30:00;000"},
      {kBerlin, test::utc_ms(2026, 10, 25, 0, 59, 59, 999), "2026-10-25T02:59:59.999+02:00",
       "2026-10-25 02:59:59;999"},
      {kBerlin, test::utc_ms(2026, 10, 25, 1, 0, 0, 0), "2026-10-25T02:00:00.000+01:00", "2026-10-25 02:00:00;000"},
      {kBerlin, test::utc_ms(2026, 10, 25, 1, 30, 0, 0), "2026-10-25T02:30:00.000+01:00", "2026-10-25 02:30:00;000"},
      {kBerlinRule, test::utc_ms(2026, 10, 25, 0, 30, 0, 0), "2026-10-25T02:30:00.000+02:00",
       "2026-10-25 02:30:00;000"},
      {kBerlinRule, test::utc_ms(2026, 10, 25, 1, 30, 0, 0), "2026-10-25T02:30:00.000+01:00",
       "2026-10-25 02:30:00;000"},
      // The change forward on 2026-03-29: 02:00 is never read.
      {kBerlin, test::utc_ms(2026, 3, 29, 0, 59, 59, 999), "2026-03-29T01:59:59.999+01:00",
       "2026-03-29 01:59:59;999"},
      {kBerlin, test::utc_ms(2026, 3, 29, 1, 0, 0, 0), "2026-03-29T03:00:00.000+02:00", "2026-03-29 03:00:00;000"},
      {kKolkata, test::utc_ms(2026, 12, 20, 9, 0, 0, 999), "2026-12-20T14:30:00.999+05:30",
       "2026-12-20 14:30:00;999"},
      {"IST-5:30", test::utc_ms(2026, 12, 20, 9, 0, 0, 0), "2026-12-20T14:30:00.000+05:30", "2026-12-20 14:30:00;000"},
      {kNewYork, test::utc_ms(2026, 12, 20, 19, 30, 0, 0), "2026-12-20T14:30:00.000-05:00", "2026-12-20 14:30:00;000"},
      {kNewYork, test::utc_ms(2026, 7, 1, 18, 30, 0, 5), "2026-07-01T14:30:00.005-04:00", "2026-07-01 14:30:00;005"},
      // New York's change back on 2026-11-01, at 02:00 summer time.
      {kNewYork, test::utc_ms(2026, 11, 1, 5, 30, 0, 0), "2026-11-01T01:30:00.000-04:00", "2026-11-01 01:30:00;000"},
      {kNewYork, test::utc_ms(2026, 11, 1, 6, 30, 0, 0), "2026-11-01T01:30:00.000-05:00", "2026-11-01 01:30:00;000"},
      {kNewYorkRule, test::utc_ms(2026, 11, 1, 6, 30, 0, 0), "2026-11-01T01:30:00.000-05:00",
       "2026-11-01 01:30:00;000"},
      // West of Greenwich on the day before, across the year's end.
      {"UTC+3:30", test::utc_ms(2027, 1, 1, 2, 0, 0, 0), "2026-12-31T22:30:00.000-03:30", "2026-12-31 22:30:00;000"},
      // Before the epoch the milliseconds still count forward within the second.
      {"UTC", -1, "1969-12-31T23:59:59.999+00:00", "1969-12-31 23:59:59;999"},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.iso);
    test::ScopedZone zone(c.zone);
    EXPECT_EQ(format_dso_time(c.utc, TimeFormat::kIso), std::string(c.iso) + ";" + std::string(c.local).substr(20));
    EXPECT_EQ(format_dso_time(c.utc, TimeFormat::kLocal), c.local);
    // The offset written is the one the local clock read with then.
    EXPECT_EQ(local_time_at(c.utc).utc_offset_s * std::int64_t{1000}, local_ms_at(c.utc) - c.utc);
  }
}

TEST(DsoTime, DateAndMillisecondsFields) {
  EXPECT_EQ(format_dso_time(0), "1970-01-01 00:00:00;000");
  EXPECT_EQ(format_dso_time(1'700'000'000'123), "2023-11-14 22:13:20;123");
  EXPECT_EQ(format_dso_time(-1), "1969-12-31 23:59:59;999");
}

}  // namespace
}  // namespace qrm
