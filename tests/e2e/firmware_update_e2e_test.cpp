// The firmware update end to end: the real qrm-service, run as a production
// line runs it (--headless ... --update-firmware FILE.hex), against the real
// simulator's boot loader over loopback TCP and over a pseudo-terminal. The
// image is a real Intel HEX file made by objcopy from 256 KiB of random bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::ToolProcess;

constexpr std::size_t kImageBytes = 256 * 1024;
constexpr std::uint64_t kImageSeed = 0x5EED0F1A;
// Where the simulated device's flash starts.
constexpr const char* kFlashBase = "0x08000000";

// Random bytes from a fixed seed, turned into Intel HEX by objcopy; empty
// when objcopy could not make it.
std::string make_image(const test::TestHome& home, std::size_t bytes, const std::string& name) {
  const std::string bin = home.file(name + ".bin");
  const std::string hex = home.file(name + ".hex");
  {
    std::mt19937_64 random(kImageSeed);
    std::ofstream out(bin, std::ios::binary);
    for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(random() & 0xFF));
  }
  ChildProcess objcopy;
  if (!objcopy.start(
          {"/usr/bin/objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", kFlashBase, bin, hex}))
    return {};
  objcopy.wait_for_stderr([](const std::string&) { return false; }, 30s);
  const int status = objcopy.stop();
  return status == 0 ? hex : std::string();
}

struct Transport {
  const char* name;
  bool ethernet;
  friend void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }
};

// The simulator on a transport, and the tool's arguments to reach it.
class Rig {
 public:
  Rig(const Transport& transport, std::vector<std::string> sim_args) : address_(test::unique_loopback()) {
    if (transport.ethernet) {
      sim_args.insert(sim_args.begin(), {"--listen", address_ + ":50000"});
    } else {
      sim_args.insert(sim_args.begin(), "--pty");
    }
    sim_args.push_back("--trace");
    sim_ = std::make_unique<SimProcess>(sim_args);
    tool_args_ = {"--headless", "--verbose", "/NoUSBDelay"};
    if (transport.ethernet) {
      tool_args_.insert(tool_args_.end(), {"/IP", address_});
    } else {
      tool_args_.insert(tool_args_.end(), {"/USBPort", sim_->pty_path()});
    }
  }

  SimProcess& sim() { return *sim_; }
  // Runs the update to its end; returns the exit code (-1: it did not end).
  int update(const std::string& hex, std::chrono::milliseconds timeout = 100s) {
    std::vector<std::string> args = tool_args_;
    args.insert(args.end(), {"--update-firmware", hex});
    if (!tool_.start(args)) return -1;
    // The stream ends when the tool exits.
    tool_.wait_for_line([](const std::string&) { return false; }, timeout);
    return tool_.stop();
  }
  ToolProcess& tool() { return tool_; }
  // The simulator's trace lines that carry a request with this payload start.
  std::size_t requests(const std::string& payload_start) const {
    std::size_t n = 0;
    for (const std::string& line : sim_->lines()) {
      const std::size_t at = line.find(" < ");
      n += at != std::string::npos && line.compare(at + 3 + 7, payload_start.size(), payload_start) == 0;
    }
    return n;
  }

 private:
  std::string address_;
  std::unique_ptr<SimProcess> sim_;
  std::vector<std::string> tool_args_;
  ToolProcess tool_;
};

class FirmwareUpdateEndToEnd : public ::testing::TestWithParam<Transport> {
 protected:
  test::TestHome home;
};

TEST_P(FirmwareUpdateEndToEnd, RandomImageIsAcceptedAndTheNewVersionShows) {
  const std::string hex = make_image(home, kImageBytes, "image");
  ASSERT_FALSE(hex.empty()) << "objcopy";
  Rig rig(GetParam(), {"--fw-after", "426"});
  ASSERT_TRUE(rig.sim().ok());
  EXPECT_EQ(rig.update(hex), 0);
  ToolProcess& tool = rig.tool();
  EXPECT_EQ(tool.count_text("firmware update: firmware version 4.26"), 1u);
  EXPECT_EQ(tool.count_text("status: Firmware update done"), 1u);
  EXPECT_EQ(tool.count_text("debug: Firmware update done"), 1u);
  EXPECT_EQ(tool.count_text("firmware update: progress: 100%"), 1u);
  EXPECT_EQ(tool.count_text("Communication error with Device"), 0u);
  EXPECT_EQ(tool.count_text("message:"), 0u) << "a successful update shows no box";
  // 16384 data records and four others, ten per message.
  EXPECT_EQ(rig.requests("?BS"), 1639u);
  EXPECT_EQ(rig.requests("?BC00000002"), 1u);
  EXPECT_EQ(rig.sim().wait_for_text("* reboot", 1s), true);
}

TEST_P(FirmwareUpdateEndToEnd, FromUpdateOnlyModeToNormalService) {
  const std::string hex = make_image(home, 4096, "small");
  ASSERT_FALSE(hex.empty()) << "objcopy";
  Rig rig(GetParam(), {"--fw-version", "400", "--fw-after", "425"});
  ASSERT_TRUE(rig.sim().ok());
  EXPECT_EQ(rig.update(hex, 60s), 0);
  ToolProcess& tool = rig.tool();
  EXPECT_EQ(tool.count_text("is too old. Please update the Device Firmware"), 1u);
  EXPECT_EQ(tool.count_text("panel: orange"), 1u);
  EXPECT_EQ(tool.count_text("status: Connected"), 1u) << "normal service only after the update";
  EXPECT_EQ(tool.count_text("firmware update: firmware version 4.25"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareUpdateEndToEnd,
                         ::testing::Values(Transport{"Tcp", true}, Transport{"Pty", false}),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return std::string(info.param.name);
                         });

TEST(FirmwareUpdateEndToEndFaults, LostAnswersAreRetriedAndNoMessageIsTakenTwice) {
  // Only the serial line retries a transaction; on TCP a lost answer is a
  // lost link.
  test::TestHome home;
  const std::string hex = make_image(home, kImageBytes, "image");
  ASSERT_FALSE(hex.empty()) << "objcopy";
  Rig rig(Transport{"Pty", false}, {"--fw-after", "426", "--drop-rate", "0.02", "--seed", "7"});
  ASSERT_TRUE(rig.sim().ok());
  const int code = rig.update(hex, 110s);

  // Which answers were lost, and what the device said to the check.
  const std::vector<std::string> trace = rig.sim().lines();
  int drops = 0;
  bool image_accepted = false, start_answer_lost = false;
  for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
    const bool dropped = trace[i + 1].find("* fault drop") != std::string::npos;
    drops += dropped;
    if (trace[i].find("< ") == std::string::npos) continue;
    if (trace[i].find("?BC00000004") != std::string::npos && dropped) start_answer_lost = true;
    if (trace[i].find("?BC00000000") != std::string::npos && !dropped) {
      const std::size_t at = trace[i + 1].find(" > !");
      // "!AASSSS" and the status word: bit 2 of its last digit.
      if (at != std::string::npos && trace[i + 1].size() >= at + 4 + 6 + 8)
        image_accepted = (std::stoul(trace[i + 1].substr(at + 4 + 6, 8), nullptr, 16) & 4u) != 0;
    }
  }
  EXPECT_GT(drops, 5) << "the fault mix did not bite";
  EXPECT_GT(rig.tool().count_text("debug: Query Timeout!"), 0u);
  EXPECT_TRUE(image_accepted) << "a retried message was taken twice or lost";
  EXPECT_EQ(rig.tool().count_text("Write Error"), 0u);
  if (start_answer_lost) {
    // The device started the image but its answer never came: the tool
    // cannot know and says so.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(rig.tool().count_text("Start Update Error"), 1u);
  } else {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rig.tool().count_text("firmware update: firmware version 4.26"), 1u);
  }
}

TEST(FirmwareUpdateEndToEndFaults, LostBootLoaderAnswersOverTcpAreAskedForAgain) {
  // Over TCP a lost answer costs the receive timeout of 3 s, so the image is
  // small: about 200 data messages, a handful of them unanswered.
  test::TestHome home;
  const std::string hex = make_image(home, 32 * 1024, "image");
  ASSERT_FALSE(hex.empty()) << "objcopy";
  Rig rig(Transport{"Tcp", true}, {"--fw-after", "426", "--bl-drop-rate", "0.02", "--seed", "5"});
  ASSERT_TRUE(rig.sim().ok());
  EXPECT_EQ(rig.update(hex, 100s), 0);
  const std::vector<std::string> trace = rig.sim().lines();
  EXPECT_GT(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& l) { return l.find("* fault bl-drop") != std::string::npos; }),
            0)
      << "no answer was lost";
  EXPECT_EQ(rig.tool().count_text("firmware update: firmware version 4.26"), 1u);
  EXPECT_EQ(rig.tool().count_text("Communication error with Device"), 0u);
}

struct FaultCase {
  const char* name;
  std::vector<std::string> sim_args;
  std::string file;  // "" = the small random image
  std::string box;   // the box's text as headless mode prints it (one line)
  bool device_touched;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FirmwareUpdateFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FirmwareUpdateFaults, EachFailureGivesItsTextAndExitCode) {
  const FaultCase& c = GetParam();
  test::TestHome home;
  std::string hex = make_image(home, 4096, "small");
  ASSERT_FALSE(hex.empty()) << "objcopy";
  if (!c.file.empty()) {
    hex = home.file("given.hex");
    std::ofstream(hex, std::ios::binary) << c.file;
  }
  Rig rig(Transport{"Tcp", true}, c.sim_args);
  ASSERT_TRUE(rig.sim().ok());
  EXPECT_EQ(rig.update(hex, 60s), 1);
  ToolProcess& tool = rig.tool();
  EXPECT_EQ(tool.count_text("message: Bootloader Error: Firmware Update Error " + c.box), 1u);
  EXPECT_EQ(tool.count_text("firmware update: error: Firmware Update Error " + c.box), 1u);
  EXPECT_EQ(tool.count_text("status: Firmware update done"), 0u);
  EXPECT_EQ(rig.requests("?BC00000001") > 0, c.device_touched);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FirmwareUpdateFaults,
    ::testing::Values(FaultCase{"Activate", {"--bl-fail", "activate"}, "", "Could not Activate", true},
                      FaultCase{"Erase", {"--bl-fail", "erase"}, "", "Erase Error", true},
                      FaultCase{"DataMessage", {"--bl-fail", "data:5"}, "", "Write Error", true},
                      FaultCase{"Check", {"--bl-fail", "check"}, "", "Check Error", true},
                      FaultCase{"Start", {"--bl-fail", "start"}, "", "Start Update Error", true},
                      // Valid records, but nothing to program: the device does not accept it.
                      FaultCase{"ImageWithoutData",
                                {},
                                ":020000040800F2\n:00000001FF\n",
                                "Wrong Firmware or CRC Please check the error message on the Monitor tab.",
                                true},
                      // Records outside the flash: refused as they come.
                      FaultCase{
                          "OutsideFlash", {}, ":0400000001020304F2\n:00000001FF\n", "Write Error", true},
                      // Two images joined: the second would be written over the first.
                      FaultCase{"MergedImages",
                                {},
                                ":020000040800F2\n:0400000001020304F2\n:00000001FF\n:020000040800F2\n"
                                ":0400001001020304E2\n:00000001FF\n",
                                "Hex File Read Error Line 4: a record after the end-of-file record",
                                false},
                      FaultCase{"BadChecksum",
                                {},
                                ":020000040800F2\n:0400000001020304F3\n:00000001FF\n",
                                "Hex File Read Error Line 2",
                                false}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

class FirmwareUpdateExit : public ::testing::Test {
 protected:
  void SetUp() override {
    hex = make_image(home, 4096, "small");
    ASSERT_FALSE(hex.empty()) << "objcopy";
  }
  test::TestHome home;
  std::string hex;
};

TEST_F(FirmwareUpdateExit, NoDeviceAnswering) {
  ToolProcess tool;  // nothing listens at its address
  ASSERT_TRUE(tool.start({"--headless", "/IP", test::unique_loopback(), "--update-firmware", hex}));
  EXPECT_TRUE(tool.wait_for_text("firmware update: error: no device answered within 30 s", 45s));
  EXPECT_EQ(tool.stop(), 3);
}

TEST_F(FirmwareUpdateExit, DeviceBackWithAVersionThisToolCannotServe) {
  Rig rig(Transport{"Tcp", true}, {"--fw-after", "500"});
  ASSERT_TRUE(rig.sim().ok());
  EXPECT_EQ(rig.update(hex, 60s), 4);
  EXPECT_EQ(rig.tool().count_text("firmware update: error: the device was not back in normal service within 30 s"), 1u);
}

TEST_F(FirmwareUpdateExit, PathTooShortToBeChosen) {
  ToolProcess tool;
  ASSERT_TRUE(tool.start({"--headless", "--update-firmware", "x"}));
  EXPECT_TRUE(tool.wait_for_text("firmware update: error: no firmware file chosen", 10s));
  EXPECT_EQ(tool.stop(), 1);
}

// A production station: four fixtures on four serial ports flashed at the
// same time by four tools, each its own process and instance. None takes
// another's port, none writes another's files, and all four succeed.
TEST(FirmwareUpdateStation, FourToolsFlashFourDevicesAtOnce) {
  test::TestHome home;
  const std::string hex = make_image(home, 32 * 1024, "image");
  ASSERT_FALSE(hex.empty()) << "objcopy";
  constexpr int kFixtures = 4;
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int i = 0; i < kFixtures; ++i) {
    sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--pty", "--fw-after", "426"}));
    ASSERT_TRUE(sims.back()->ok());
  }
  std::vector<std::unique_ptr<ToolProcess>> tools;
  for (int i = 0; i < kFixtures; ++i) {
    tools.push_back(std::make_unique<ToolProcess>());
    ASSERT_TRUE(tools.back()->start({"--headless", "--instance", "fixture" + std::to_string(i), "/NoUSBDelay",
                                     "/USBPort", sims[static_cast<std::size_t>(i)]->pty_path(),
                                     "--update-firmware", hex},
                                    home.env()));
  }
  for (int i = 0; i < kFixtures; ++i) {
    ToolProcess& tool = *tools[static_cast<std::size_t>(i)];
    EXPECT_EQ(tool.wait_for_exit(100s), 0) << "fixture " << i << ": " << ::testing::PrintToString(tool.lines());
    EXPECT_EQ(tool.count_text("firmware update: firmware version 4.26"), 1u) << "fixture " << i;
    EXPECT_EQ(tool.count_text("Device not free"), 0u) << "fixture " << i << " met another tool on its port";
  }
  EXPECT_FALSE(std::filesystem::exists(home.config_home() + "/qrm-service/settings.ini"));
}

}  // namespace
}  // namespace qrm
