// The real tool, headless, records monitor history to a file as it runs
// against the real simulator over loopback TCP: the header, one row per
// second with 24 fields, ";" between them, CR LF after each line, values
// once the device is connected.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

constexpr auto kConnectWait = 20s;
constexpr std::size_t kNormalColumns = 24;

// Waits, bounded, until the file holds `rows` rows whose temperature cell is
// filled (the device answered).
bool wait_for_measured_rows(const std::string& path, std::size_t rows, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t measured = 0;
    for (const std::string& line : split(read_file(path), "\r\n")) {
      const auto fields = split(line, ";");
      if (fields.size() == kNormalColumns && !fields[1].empty() && line.substr(0, 5) != "Time;") ++measured;
    }
    if (measured >= rows) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(HistoryEndToEnd, HeadlessLogHistoryWritesEveryRowAsItIsTaken) {
  const std::string address = test::unique_loopback();
  test::SimProcess sim({"--listen", address + ":50000"});
  ASSERT_TRUE(sim.ok());
  test::ToolProcess tool;
  const std::string path = tool.home().file("run.csv");
  ASSERT_TRUE(tool.start(
      {"--headless", "/IP", address, "--locale", "en_US", "--log-history", path, "--history-interval", "1"}));
  ASSERT_TRUE(tool.wait_for_text("status: Connected", kConnectWait));
  ASSERT_TRUE(wait_for_measured_rows(path, 3, 15s)) << read_file(path);
  EXPECT_EQ(tool.stop(), 0);

  const std::string text = read_file(path);
  ASSERT_GE(text.size(), 2u);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  auto lines = split(text, "\r\n");
  EXPECT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "Time;CH 1 Object Temperature;CH 1 Sink Temperature;CH 1 Target Object Temperature;"
            "CH 1 (Ramp) Nominal Temperature;CH 1 Thermal Power Model Current;CH 1 Actual Output Current;"
            "CH 1 Actual Output Voltage;CH 1 PID Control Variable;CH 2 Object Temperature;"
            "CH 2 Sink Temperature;CH 2 Target Object Temperature;CH 2 (Ramp) Nominal Temperature;"
            "CH 2 Thermal Power Model Current;CH 2 Actual Output Current;CH 2 Actual Output Voltage;"
            "CH 2 PID Control Variable;Driver Input Voltage;Device Temperature;Error Number;Error Instance;"
            "Error Parameter;CH1 Fan Speed;CH2 Fan Speed");
  const std::regex time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  std::string previous_time;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split(lines[i], ";");
    ASSERT_EQ(fields.size(), kNormalColumns) << lines[i];
    EXPECT_TRUE(std::regex_match(fields[0], time)) << lines[i];
    EXPECT_EQ(lines[i].find('\n'), std::string::npos);
    // One row per counted second: no second twice.
    EXPECT_NE(fields[0], previous_time);
    previous_time = fields[0];
  }
  // Exactly one header, even though rows came one by one.
  std::size_t headers = 0;
  for (const std::string& line : lines) headers += line.starts_with("Time;");
  EXPECT_EQ(headers, 1u);
}

TEST(HistoryEndToEnd, AHistoryLogThatCannotBeOpenedEndsTheHeadlessRunWithAReason) {
  test::ToolProcess tool;
  const std::string path = tool.home().file("no such folder/run.csv");
  ASSERT_TRUE(tool.start({"--headless", "/IP", "127.0.0.1", "--log-history", path}));
  ASSERT_TRUE(tool.wait_for_text("qrm-service: the history log " + path + " cannot be opened: ", 10s));
  // The tool ends by itself with status 1; a stop signal on its way out
  // changes nothing of that.
  EXPECT_EQ(tool.stop(), 1);
}

// A history log in files of a size: every file begins with the header, a
// row is in one file only (times rise from file to file), and each file
// that gave way holds the rows the tool said it wrote there.
TEST(HistoryEndToEnd, AHistoryLogInFilesOfASizeHasEachRowOnceAndEachFileItsHeader) {
  const std::string address = test::unique_loopback();
  test::SimProcess sim({"--listen", address + ":50000"});
  ASSERT_TRUE(sim.ok());
  test::ToolProcess tool;
  const std::string folder = tool.home().file("logs");
  std::filesystem::create_directory(folder);
  const std::string base = folder + "/run.csv";
  ASSERT_TRUE(tool.start({"--headless", "/IP", address, "--locale", "en_US", "--log-history", base,
                          "--history-interval", "1", "--log-rotate", "1k"}));
  ASSERT_TRUE(tool.wait_for_text("status: Connected", kConnectWait));
  const std::string goes_on = "History log goes on in ";
  ASSERT_TRUE(tool.wait_for_text_count(goes_on, 3, 40s)) << "fewer than four files";
  EXPECT_EQ(tool.stop(), 0);

  std::vector<std::string> files;
  std::vector<long> rows_said;
  for (const std::string& line : tool.lines()) {
    const std::size_t begins = line.find("History log begins in ");
    if (begins != std::string::npos) {
      const std::size_t from_at = begins + 22;
      files.push_back(line.substr(from_at, line.find(". [", from_at) - from_at));
    }
    const std::size_t next = line.find(goes_on);
    if (next != std::string::npos) {
      const std::size_t from_at = next + goes_on.size();
      const std::size_t after = line.find(" after ", from_at);
      files.push_back(line.substr(from_at, after - from_at));
      rows_said.push_back(std::stol(line.substr(after + 7)));
    }
  }
  ASSERT_GE(files.size(), 4u);
  std::size_t in_folder = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++in_folder;
  EXPECT_EQ(in_folder, files.size()) << "every file was named, and run.csv itself was not written";
  std::string previous_time;
  std::size_t measured = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const std::string text = read_file(files[k]);
    EXPECT_LE(text.size(), 1024u);
    auto lines = split(text, "\r\n");
    ASSERT_EQ(lines.back(), "") << "whole lines only";
    lines.pop_back();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Time;CH 1 Object Temperature;"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto fields = split(lines[i], ";");
      ASSERT_EQ(fields.size(), kNormalColumns) << lines[i];
      EXPECT_GT(fields[0], previous_time) << "a row twice, or out of order";
      previous_time = fields[0];
      measured += !fields[1].empty();
    }
    if (k < rows_said.size()) {
      EXPECT_EQ(static_cast<long>(lines.size()) - 1, rows_said[k]);
    }
  }
  EXPECT_GT(measured, 3u);
}

}  // namespace
}  // namespace qrm
