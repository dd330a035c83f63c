// The real tool (headless, --log-recorder) against the real simulator
// recording the counter pattern: every sample the device recorded while the
// link was up must reach the CSV file once, in order, across the 65535 -> 0
// wrap, with its own value.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::ToolProcess;

constexpr int kSetsPerSecond = 90;
constexpr const char* kHeaderStart = "DateTime; ms; Time; id; CH1 Object Temp;";

// The read position of a channel-6 data request in a trace line, if it is one.
std::optional<unsigned> channel6_read_pos(const std::string& line) {
  if (line.find(" < ") == std::string::npos) return std::nullopt;
  const auto at = line.find("?RSCC560601");
  if (at == std::string::npos || line.size() < at + 15) return std::nullopt;
  return static_cast<unsigned>(std::stoul(line.substr(at + 11, 4), nullptr, 16));
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

struct LogCheck {
  std::size_t data_lines = 0;
  std::size_t connection_lost = 0;
  std::size_t sets_lost_lines = 0;
  // Positions missing between two data lines, across outages too.
  long missing = 0;
  bool wrapped = false;
  bool ends_with_data = false;
};

// Checks the files line by line, one after the other as one log: each
// begins with the header and has the formula on its first line, and the
// positions go on from one file into the next. Returns what it saw, failing
// the test on the first line that breaks the rules.
LogCheck check_logs(const std::vector<std::string>& paths) {
  LogCheck result;
  // -1: no earlier position to compare with (an optional here trips GCC 12's
  // maybe-uninitialized warning).
  long previous = -1;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "a line without CR LF at the end of the file";
        return result;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    if (lines.empty() || lines[0].rfind(kHeaderStart, 0) != 0) {
      ADD_FAILURE() << "no header line";
      return result;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = split(lines[i], ';');
      result.ends_with_data = false;
      if (f.size() == 4 && f[3] == "Connection Lost!") {
        ++result.connection_lost;
        continue;
      }
      if (f.size() == 4 && f[3].find(" Sets Lost!") != std::string::npos) {
        ++result.sets_lost_lines;
        continue;
      }
      if (f.size() != 10) {
        ADD_FAILURE() << "line " << i << " has " << f.size() << " fields: " << lines[i];
        return result;
      }
      EXPECT_EQ(f[2].empty(), i != 1) << "the formula belongs to the first line only: " << lines[i];
      const long id = std::stol(f[3]);
      if (previous >= 0) {
        // The device goes on recording during an outage and holds what it
        // recorded, so a position may be missing only where a line says so.
        const long step = (id - previous + 65536) % 65536;
        if (step == 0 || step > 32768) {
          ADD_FAILURE() << "line " << i << ": position " << id << " after " << previous;
          return result;
        }
        result.missing += step - 1;
        if (id < previous) result.wrapped = true;
      }
      previous = id;
      result.ends_with_data = true;
      for (int c = 1; c <= 6; ++c) {
        const double want = c * 100000.0 + static_cast<double>(id);
        if (f[static_cast<std::size_t>(3 + c)].empty() ||
            std::stod(f[static_cast<std::size_t>(3 + c)]) != want) {
          ADD_FAILURE() << "line " << i << " channel " << c << ": " << lines[i];
          return result;
        }
      }
      ++result.data_lines;
    }
  }
  return result;
}

LogCheck check_log(const std::string& path) { return check_logs({path}); }

enum class Link { Tcp, Pty };

// Runs the pair for `seconds` of recording and checks the file.
LogCheck record(Link link, const std::vector<std::string>& faults, int seconds) {
  const std::string address = test::unique_loopback();
  std::vector<std::string> sim_args{"--trace", "--device-type",    "7358", "--recorder-pattern",
                                    "counter", "--recorder-start", "65000"};
  if (link == Link::Tcp) {
    sim_args.insert(sim_args.end(), {"--listen", address + ":50000"});
  } else {
    sim_args.push_back("--pty");
  }
  sim_args.insert(sim_args.end(), faults.begin(), faults.end());
  SimProcess sim(sim_args);
  EXPECT_TRUE(sim.ok());
  if (!sim.ok()) return {};
  ToolProcess tool;
  const std::string log = tool.home().file("recorder log.csv");
  std::vector<std::string> tool_args{"--headless", "--locale", "en_US", "--log-recorder", log};
  if (link == Link::Tcp) {
    tool_args.insert(tool_args.end(), {"/IP", address});
  } else {
    tool_args.insert(tool_args.end(), {"/NoUSBDelay", "/USBPort", sim.pty_path()});
  }
  EXPECT_TRUE(tool.start(tool_args));
  EXPECT_TRUE(tool.wait_for_text("status: Connected", 20s));

  // Time passes on the device: wait until the tool asks for samples that
  // many seconds past the first ones it asked for.
  std::optional<unsigned> first;
  const bool reached = sim.wait_for_line(
      [&](const std::string& line) {
        const auto pos = channel6_read_pos(line);
        if (!pos) return false;
        if (!first) first = pos;
        return static_cast<unsigned>(static_cast<std::uint16_t>(*pos - *first)) >=
               static_cast<unsigned>(seconds * kSetsPerSecond);
      },
      std::chrono::seconds(seconds + 30));
  EXPECT_TRUE(reached) << "the recorder did not advance";
  EXPECT_EQ(tool.stop(), 0);
  sim.stop();
  // A failed step is only allowed where the link was lost with it (a loaded
  // machine can let a try run out of time); a reply the recorder could not
  // read while the link stayed up is a fault.
  const std::size_t exceptions = tool.count_text("Exception in DSO");
  const std::size_t link_losses = tool.count_text("status: Communication error with Device");
  EXPECT_LE(exceptions, link_losses) << "a recorder step failed while the link stayed up";
  return check_log(log);
}

TEST(RecorderEndToEnd, SixtySecondsAt90HzEveryPositionOnceInOrderAcrossTheWrap) {
  const LogCheck c = record(Link::Tcp, {}, 60);
  EXPECT_EQ(c.connection_lost, 0u);
  EXPECT_EQ(c.missing, 0);
  EXPECT_TRUE(c.ends_with_data) << "a stop is no outage";
  EXPECT_GE(c.data_lines, static_cast<std::size_t>(58 * kSetsPerSecond));
  EXPECT_TRUE(c.wrapped);
}

// Over the serial line a dropped answer is asked for again; the samples of
// that request must still arrive once.
TEST(RecorderEndToEnd, DroppedAndSplitAnswersLoseNoSampleWhileTheLinkStaysUp) {
  const LogCheck c = record(Link::Pty, {"--drop-rate", "0.02", "--split-rate", "0.2"}, 20);
  EXPECT_GE(c.data_lines, static_cast<std::size_t>(15 * kSetsPerSecond));
  EXPECT_TRUE(c.wrapped);
  EXPECT_EQ(c.missing, 0);
}

// Damaged answers: over the serial line they are asked for again, over
// Ethernet each one drops the link. Either way the device still holds the
// samples, and the recorder asks again from the first one it did not have:
// every position reaches the file.
TEST(RecorderEndToEnd, DamagedAnswersLoseNoSampleTheDeviceStillHolds) {
  struct Case {
    const char* what;
    Link link;
  } cases[] = {{"pty", Link::Pty}, {"tcp, one try per request", Link::Tcp}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const LogCheck c = record(k.link, {"--crc-rate", "0.002"}, 20);
    EXPECT_GE(c.data_lines, static_cast<std::size_t>(18 * kSetsPerSecond));
    EXPECT_EQ(c.missing, 0);
    EXPECT_EQ(c.sets_lost_lines, 0u);
  }
}

// A stop cuts the transaction under way short; that must not read as an
// outage in the log, on either link.
TEST(RecorderEndToEnd, AStopEndsTheLogWithItsLastSet) {
  for (const Link link : {Link::Pty, Link::Tcp, Link::Pty, Link::Tcp}) {
    const LogCheck c = record(link, {}, 2);
    EXPECT_EQ(c.connection_lost, 0u);
    EXPECT_TRUE(c.ends_with_data);
  }
}

// The text after `prefix` in a debug line ("debug: <text> [time]"), up to
// the end of the text or `until`.
std::optional<std::string> debug_text_after(const std::string& line, const std::string& prefix,
                                            const std::string& until = " [") {
  const std::size_t at = line.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + prefix.size();
  return line.substr(from, line.find(until, from) - from);
}

// A log of days in files of a size: over 25 s at 90 Hz the log goes on in
// several files, each beginning with its header and the formula, and the
// positions run on from one file into the next, none twice, none missing.
TEST(RecorderEndToEnd, ALogInFilesOfASizeHasEverySetOnceAndEachFileItsHeader) {
  const std::string address = test::unique_loopback();
  SimProcess sim({"--device-type", "7358", "--recorder-pattern", "counter", "--listen", address + ":50000"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  const std::string folder = tool.home().file("logs");
  std::filesystem::create_directory(folder);
  const std::string base = folder + "/run.csv";
  constexpr std::uintmax_t kSize = 40 * 1024;
  ASSERT_TRUE(tool.start({"--headless", "--locale", "en_US", "/IP", address, "--log-recorder", base,
                          "--log-rotate", "40k"}));
  ASSERT_TRUE(tool.wait_for_text("status: Connected", 20s));
  const std::string goes_on = "the recorder log goes on in ";
  // About 6 kB a second: the fourth file begins after some 20 s.
  ASSERT_TRUE(tool.wait_for_text_count(goes_on, 3, 60s)) << "fewer than four files";
  EXPECT_EQ(tool.stop(), 0);
  sim.stop();

  std::vector<std::string> files;
  std::vector<long> sets_said;
  for (const std::string& line : tool.lines()) {
    if (auto first = debug_text_after(line, "the recorder log begins in ")) files.push_back(*first);
    if (auto next = debug_text_after(line, goes_on, " after ")) {
      files.push_back(*next);
      sets_said.push_back(std::stol(*debug_text_after(line, " after ", " sets")));
    }
  }
  ASSERT_GE(files.size(), 4u);
  std::size_t in_folder = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++in_folder;
  EXPECT_EQ(in_folder, files.size()) << "every file was named, and run.csv itself was not written";
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string name = files[k].substr(folder.size() + 1);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(run-\d{8}-\d{6}(-\d+)?\.csv)"))) << name;
    EXPECT_LE(std::filesystem::file_size(files[k]), kSize) << name;
    if (k < sets_said.size()) {
      const LogCheck one = check_log(files[k]);
      EXPECT_EQ(static_cast<long>(one.data_lines), sets_said[k]) << "the sets the tool said " << name << " holds";
    }
  }
  const LogCheck c = check_logs(files);
  EXPECT_EQ(c.missing, 0);
  EXPECT_EQ(c.sets_lost_lines, 0u);
  EXPECT_EQ(c.connection_lost, 0u);
  EXPECT_GE(c.data_lines, static_cast<std::size_t>(15 * kSetsPerSecond));
}

}  // namespace
}  // namespace qrm
