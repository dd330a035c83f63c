// The real tool, headless, with --time-format iso, logging the recorder and
// the monitor history at once against the real simulator over loopback TCP,
// in a zone half an hour off the hour: every time field parses back as an
// ISO time with the zone's offset, names an instant between the run's start
// and its end, and the instants rise from line to line.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/text_file.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using test::read_file;
using test::split;

using namespace std::chrono_literals;

constexpr const char* kZone = "TZ=IST-5:30";
constexpr const char* kOffset = "+05:30";
constexpr std::size_t kHistoryFields = 24;
constexpr std::size_t kRecorderFields = 10;
constexpr std::size_t kRecorderLines = 300;  // over three seconds at 90 Hz

// The whole lines of a file, the header included.
std::vector<std::string> lines_of(const std::string& path) {
  auto lines = split(read_file(path), "\r\n");
  lines.pop_back();  // after the last CR LF, or a line still being written
  return lines;
}

struct IsoTime {
  std::int64_t utc_ms = 0;
  std::string millisecond;
  std::string offset;
};

// "2026-12-20T14:30:00.123+05:30" read back as the instant it names.
std::optional<IsoTime> parse_iso(const std::string& text) {
  static const std::regex iso(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})([+-])(\d{2}):(\d{2}))");
  std::smatch m;
  if (!std::regex_match(text, m, iso)) return std::nullopt;
  const auto number = [&m](int i) { return std::stoi(m[i].str()); };
  std::tm t{};
  t.tm_year = number(1) - 1900;
  t.tm_mon = number(2) - 1;
  t.tm_mday = number(3);
  t.tm_hour = number(4);
  t.tm_min = number(5);
  t.tm_sec = number(6);
  const int offset_s = (m[8].str() == "-" ? -1 : 1) * (number(9) * 3600 + number(10) * 60);
  IsoTime out;
  out.utc_ms = (static_cast<std::int64_t>(timegm(&t)) - offset_s) * 1000 + number(7);
  out.millisecond = m[7].str();
  out.offset = m[8].str() + m[9].str() + ":" + m[10].str();
  return out;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Lines of the file with `fields` fields whose `filled` field is not empty,
// header left out.
std::size_t data_lines(const std::string& path, std::size_t fields, std::size_t filled) {
  std::size_t n = 0;
  const auto lines = lines_of(path);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = split(lines[i], ";");
    if (f.size() == fields && !f[filled].empty()) ++n;
  }
  return n;
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

TEST(TimeFormatEndToEnd, BothLogsWriteIsoTimesWithTheZonesOffsetThatRiseAndLieWithinTheRun) {
  const std::string address = test::unique_loopback();
  test::SimProcess sim({"--listen", address + ":50000", "--device-type", "7358", "--recorder-pattern", "counter"});
  ASSERT_TRUE(sim.ok());
  test::ToolProcess tool;
  const std::string history = tool.home().file("history.csv");
  const std::string recorder = tool.home().file("recorder.csv");
  const std::int64_t started = now_ms();
  ASSERT_TRUE(tool.start({"--headless", "/IP", address, "--locale", "en_US", "--time-format", "iso",
                          "--log-history", history, "--log-recorder", recorder},
                         {kZone}));
  ASSERT_TRUE(tool.wait_for_text("status: Connected", 20s));
  EXPECT_TRUE(wait_for([&] { return data_lines(history, kHistoryFields, 1) >= 3; }, 20s)) << read_file(history);
  EXPECT_TRUE(wait_for([&] { return data_lines(recorder, kRecorderFields, 3) >= kRecorderLines; }, 20s));
  EXPECT_EQ(tool.stop(), 0);
  const std::int64_t stopped = now_ms();
  sim.stop();

  struct Log {
    const char* what;
    std::string path;
    std::size_t fields;
    const char* header_start;
  } logs[] = {
      {"history", history, kHistoryFields, "Time;CH 1 Object Temperature;"},
      {"recorder", recorder, kRecorderFields, "DateTime; ms; Time; id;"},
  };
  for (const Log& log : logs) {
    SCOPED_TRACE(log.what);
    const auto lines = lines_of(log.path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with(log.header_start)) << lines[0];
    std::int64_t previous = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto f = split(lines[i], ";");
      ASSERT_EQ(f.size(), log.fields) << lines[i];
      const auto time = parse_iso(f[0]);
      ASSERT_TRUE(time) << lines[i];
      EXPECT_EQ(time->offset, kOffset) << lines[i];
      // Taken while the tool ran (the recorder's sets are stamped with the
      // time the device took them, which is no earlier than the start).
      EXPECT_GE(time->utc_ms, started) << lines[i];
      EXPECT_LE(time->utc_ms, stopped) << lines[i];
      EXPECT_GT(time->utc_ms, previous) << lines[i];
      previous = time->utc_ms;
      if (log.fields == kRecorderFields) {
        EXPECT_EQ(f[1], time->millisecond) << "the milliseconds field stays: " << lines[i];
        EXPECT_EQ(f[2], "") << "no formula beside an ISO time: " << lines[i];
      }
    }
  }
}

}  // namespace
}  // namespace qrm
