// Paths that name something other than a small regular file, given to the
// real tool: procedure runs refuse them before the link is opened, and the
// command server answers them with a reason and goes on serving.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/remote_client.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::RemoteClient;
using test::SimProcess;
using test::ToolProcess;

bool has_line(const ToolProcess& tool, const std::string& text) {
  const std::vector<std::string> lines = tool.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Requests the simulator's trace shows ("<time> < frame").
std::size_t requests_seen(const SimProcess& sim) {
  const std::vector<std::string> lines = sim.lines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" < ") != std::string::npos; }));
}

struct RunCase {
  const char* name;
  const char* option;
  const char* target;  // "fifo", "dev/zero" or "folder"
  const char* reason;
};

class ProcedureRunsRefuseHostileFiles : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProcedureRunsRefuseHostileFiles, BeforeTheLinkIsOpenedWithOrWithoutADevice) {
  const RunCase& c = GetParam();
  test::TestHome home;
  std::string path;
  const std::string target = c.target;
  if (target == "fifo") {
    path = home.file("given");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (target == "dev/zero") {
    path = "/dev/zero";
  } else {
    path = home.path();
  }
  const std::string address = test::unique_loopback();
  for (const bool with_device : {true, false}) {
    SCOPED_TRACE(with_device ? "with a device" : "without a device");
    std::optional<SimProcess> sim;
    if (with_device) {
      sim.emplace(std::vector<std::string>{"--listen", address + ":50000", "--trace"});
      ASSERT_TRUE(sim->ok());
    }
    ToolProcess tool;
    ASSERT_TRUE(tool.start({"--headless", "/IP", address, c.option, path}));
    const std::optional<int> code = tool.wait_for_exit(20s);
    ASSERT_TRUE(code.has_value()) << "the run did not end";
    EXPECT_EQ(*code, 1);
    EXPECT_TRUE(has_line(tool, c.reason));
    EXPECT_FALSE(has_line(tool, "status: Connected"));
    if (sim) {
      EXPECT_EQ(requests_seen(*sim), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProcedureRunsRefuseHostileFiles,
    ::testing::Values(RunCase{"FirmwareFifo", "--update-firmware", "fifo", "' is a FIFO"},
                      RunCase{"FirmwareDevZero", "--update-firmware", "dev/zero", "' is a device"},
                      RunCase{"FirmwareFolder", "--update-firmware", "folder", "' is a directory"},
                      RunCase{"TableFifo", "--lut-download", "fifo", "could not be read: it is a FIFO"},
                      RunCase{"TableDevZero", "--lut-download", "dev/zero", "could not be read: it is a device"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The tool connected to the simulator with its command server on a port the
// system picks.
class HostileRemotePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = test::unique_loopback();
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--listen", address_ + ":50000"});
    ASSERT_TRUE(sim_->ok());
    ASSERT_TRUE(tool_.start({"--headless", "--locale", "en_US", "/IP", address_, "/RaRoTCP_Interface", "0"}));
    const std::optional<std::string> listening = tool_.wait_for_line(test::is_remote_listening, 10s);
    ASSERT_TRUE(listening);
    port_ = *test::remote_port_from_line(*listening);
    ASSERT_TRUE(
        tool_.wait_for_line([](const std::string& l) { return test::is_status(l, "Connected"); }, 20s));
    ASSERT_TRUE(client_.connect("127.0.0.1", port_));
  }

  test::TestHome home_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::unique_ptr<SimProcess> sim_;
  ToolProcess tool_;
  RemoteClient client_;
};

TEST_F(HostileRemotePaths, AFifoIsAnsweredWithItsReasonAndTheNextRequestIsServed) {
  const std::string fifo = home_.file("config.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string request;
    std::string reply;
  } const exchanges[] = {
      {"Import Config|" + fifo, ">ERROR file could not be read: it is a FIFO"},
      {"Export Config|" + fifo, ">ERROR the configuration file could not be written: it is a FIFO"},
      {"Import Config|/dev/zero", ">ERROR file could not be read: it is a device"},
      {"Get Parameter|Device Status", ">Ready"},
  };
  for (const auto& e : exchanges) {
    SCOPED_TRACE(e.request);
    EXPECT_EQ(client_.query(e.request), e.reply);
  }
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(HostileRemotePaths, AStopDuringALargeImportEndsTheTool) {
  // Just under the cap, of many short lines: the most work an import may be.
  const std::string big = home_.file("big.ini");
  {
    std::ofstream out(big, std::ios::binary);
    out << "[SRV_PAR]\r\n";
    std::size_t written = 11;
    for (int i = 0; written + 16 < (std::size_t{4} << 20); ++i) {
      const std::string line = "k" + std::to_string(i) + "=1\r\n";
      out << line;
      written += line.size();
    }
  }
  ASSERT_TRUE(client_.send_raw(">Import Config|" + big + "\r"));
  ASSERT_EQ(::kill(tool_.pid(), SIGTERM), 0);
  const std::optional<int> code = tool_.wait_for_exit(10s);
  EXPECT_TRUE(code.has_value()) << "the tool did not end after SIGTERM";
}

}  // namespace
}  // namespace qrm
