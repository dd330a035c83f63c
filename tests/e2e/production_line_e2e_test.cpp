// The procedure runs as a production line scripts them, against the real
// simulator over loopback TCP: the record of each run (summary line, JSON
// file), the version a restarted unit must report, the reset, option
// mistakes, and what a stop signal leaves on the unit.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "params/parameter_commands.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::ToolProcess;

constexpr const char* kSerial = "4711";

// A small image at the start of the simulated flash.
std::string write_image(const test::TestHome& home) {
  const std::string path = home.file("image.hex");
  // In Intel HEX the type 04 record sets the upper address half to 0800, so the two data records
  // put 32 bytes at 0x08000000. The last byte of a line brings its sum to zero modulo 256: 02 + 04
  // + 08 = 0E needs F2. Changed data therefore needs a new checksum.
  std::ofstream(path, std::ios::binary) << ":020000040800F2\n"
                                           ":100000000102030405060708090A0B0C0D0E0F1068\n"
                                           ":100010001112131415161718191A1B1C1D1E1F2058\n"
                                           ":00000001FF\n";
  return path;
}

std::string read_file(const std::string& path) {
  // A missing file gives an empty string, so a run that wrote no record fails in the caller's
  // field search rather than here.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The payloads of the simulator's request lines ("<time> < %AASSSS<payload>CCCC").
std::vector<std::string> requests(const SimProcess& sim) {
  std::vector<std::string> out;
  for (const std::string& line : sim.lines()) {
    const std::size_t at = line.find(" < ");
    // The length test covers marker, head and CRC (3 + 7 + 4) and keeps the length given to substr
    // from wrapping. Other lines are skipped, so the result holds just the requests, in trace
    // order.
    if (at == std::string::npos || line.size() < at + 3 + 7 + 4) continue;
    const std::string frame = line.substr(at + 3);
    out.push_back(frame.substr(7, frame.size() - 7 - 4));
  }
  return out;
}

class ProductionLine : public ::testing::Test {
 protected:
  std::vector<std::string> tool_args(std::vector<std::string> more) const {
    std::vector<std::string> args{"/IP", ip_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Runs the tool to its end; its exit code, -1 when it did not end.
  int run(ToolProcess& tool, std::vector<std::string> more, std::chrono::milliseconds timeout = 60s) {
    // A tool that cannot be started and one that runs past the timeout both give -1, which equals
    // none of the exit codes the tests expect.
    if (!tool.start(tool_args(std::move(more)))) return -1;
    return tool.wait_for_exit(timeout).value_or(-1);
  }

  test::TestHome home_;
  const std::string ip_ = test::unique_loopback();
};

TEST_F(ProductionLine, UpdateWithTheExpectedVersionAndItsRecord) {
  // "426" is the version the unit reports after the update, shown as 4.26; it must agree with
  // --expect-version for exit code 0. The serial goes in as text and comes back in the record as a
  // number without quotes.
  SimProcess sim({"--listen", ip_ + ":50000", "--serial", kSerial, "--fw-after", "426"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  const std::string record = home_.file("unit.json");
  EXPECT_EQ(run(tool, {"--update-firmware", write_image(home_), "--expect-version", "4.26", "--result-json", record}),
            0);
  const std::vector<std::string> out = tool.stdout_lines();
  ASSERT_EQ(out.size(), 1u) << "one summary line, status lines stay on standard error";
  EXPECT_TRUE(out[0].starts_with("ok serial=4711 firmware 4.25 -> 4.26 in ")) << out[0];
  const std::string json = read_file(record);
  // The fields are searched as raw text, so even a space after a colon would break the match. The
  // start time is checked up to its first two digits, since the rest changes from run to run.
  for (const char* field : {"\"procedure\":\"update-firmware\"", "\"outcome\":\"ok\"", "\"exit_code\":0",
                            "\"serial_number\":4711", "\"unique_id\":\"0012-3A4F-0000-1C2D-0001-00FF\"",
                            "\"device_type\":7357", "\"hardware_version\":\"2.10\"", "\"firmware_before\":\"4.25\"",
                            "\"firmware_after\":\"4.26\"", "\"started\":\"20"})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
}

TEST_F(ProductionLine, AnotherVersionThanExpectedNamesBoth) {
  SimProcess sim({"--listen", ip_ + ":50000", "--fw-after", "426"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  // Exit code 5 keeps an update that ran through but gave another version apart from a failed run,
  // which ends with 1 in the next test.
  EXPECT_EQ(run(tool, {"--update-firmware", write_image(home_), "--expect-version", "4.27"}), 5);
  EXPECT_TRUE(tool.has_line("error: the unit reports firmware 4.26, expected 4.27"));
}

TEST_F(ProductionLine, FailedRunIsRecordedWithTheUnitsSerialNumber) {
  SimProcess sim({"--listen", ip_ + ":50000", "--serial", kSerial, "--bl-fail", "erase"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  // The erase fails after the unit has been identified, so the record can still name its serial
  // number, while the version after the update stays null.
  EXPECT_EQ(run(tool, {"--update-firmware", write_image(home_), "--result-json", "-"}), 1);
  const std::vector<std::string> out = tool.stdout_lines();
  ASSERT_EQ(out.size(), 1u) << "the record replaces the summary on standard output";
  for (const char* field : {"\"outcome\":\"failed\"", "\"exit_code\":1", "\"serial_number\":4711",
                            "\"error\":\"Firmware Update Error Erase Error\"", "\"firmware_after\":null"})
    EXPECT_NE(out[0].find(field), std::string::npos) << field << " in " << out[0];
}

TEST_F(ProductionLine, ResetBringsTheUnitBackAndSaysItsVersion) {
  SimProcess sim({"--listen", ip_ + ":50000", "--trace"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  EXPECT_EQ(run(tool, {"--reset-device", "--expect-version", "4.25"}), 0);
  EXPECT_TRUE(tool.has_line("reset: firmware version 4.25"));
  // The tool has already exited here, so a short wait is enough. The trace line shows that the
  // unit did restart and that the version is not just an earlier reading.
  EXPECT_TRUE(sim.wait_for_text("* reboot", 1s));
  ASSERT_EQ(tool.stdout_lines().size(), 1u);
  EXPECT_TRUE(tool.stdout_lines()[0].starts_with("ok serial=12345 reset firmware 4.25")) << tool.stdout_lines()[0];
}

TEST_F(ProductionLine, OptionMistakesExitAtOnceNamingTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--tune-model", "slow"}, "error: --tune-model needs --auto-tune CH"},
      {{"--lut-start", "1:1"}, "error: --lut-start needs --lut-download FILE"},
      {{"--auto-tune", "1", "--auto-tune", "2"}, "error: --auto-tune is given more than once"},
      {{"--reset-device", "--auto-tune", "1"}, "are separate runs"},
      {{"--update-firmware", "x.hex", "--expect-version", "4"}, "--expect-version wants a version X.YY"},
  };
  for (const Case& c : cases) {
    ToolProcess tool;  // no device anywhere: the mistake is found first
    // The arguments are passed without tool_args, so no address is given, and x.hex is not created
    // by the test. Exit code 2 must come from checking the options alone.
    ASSERT_TRUE(tool.start(c.args, {"DISPLAY=:99"}));
    EXPECT_EQ(tool.wait_for_exit(20s).value_or(-1), 2) << c.error;
    EXPECT_TRUE(tool.has_line(c.error)) << c.error;
  }
}

TEST_F(ProductionLine, StopDuringTheEraseFinishesItAndSaysWhereTheUnitIs) {
  SimProcess sim({"--listen", ip_ + ":50000", "--trace", "--erase-time", "3000"});
  ASSERT_TRUE(sim.ok());
  ToolProcess tool;
  ASSERT_TRUE(tool.start(tool_args({"--update-firmware", write_image(home_)})));
  // The long erase leaves time to act while it runs. A signal sent before this request shows in
  // the trace could stop the tool too early, with the unit not yet in the state the message below
  // describes.
  ASSERT_TRUE(sim.wait_for_text("?BC00000002", 30s));
  tool.send_signal(SIGINT);
  // 130 is 128 + 2, the shell's convention for an end by SIGINT.
  EXPECT_EQ(tool.wait_for_exit(40s).value_or(-1), 130);
  EXPECT_TRUE(tool.has_line("the unit is in its boot loader: run the update again to finish"));
  const std::vector<std::string> sent = requests(sim);
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& p) { return p.starts_with("?BS"); }))
      << "nothing is written after the stop";
  ASSERT_FALSE(tool.stdout_lines().empty());
  EXPECT_TRUE(tool.stdout_lines()[0].starts_with("cancelled serial=12345")) << tool.stdout_lines()[0];
}

}  // namespace
}  // namespace qrm
