// Several tools on one machine, end to end: a bad instance name or options
// file stops the tool before it touches a file, two instances logging at
// once write their own debug and history files, and a tool run as a
// systemd service tells the manager it is ready and keeps its watchdog fed.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kConnectWait = 20s;

TEST(InstancesEndToEnd, ABadNameOrOptionsLineExitsTwoAndWritesNothing) {
  test::TestHome home;
  const std::string conf = home.file("chamber.conf");
  std::ofstream(conf) << "# chamber\n/IP 127.0.0.1\n--log-histroy run.csv\n";
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--headless", "--instance", "lab 1"}, "--instance wants a name of letters, digits"},
      {{"--instance", "../up", "--set-access-code"}, "not '../up'"},
      {{"--headless", "--instance"}, "--instance wants a name"},
      {{"--headless", "--options-file", conf}, "line 3: unknown option --log-histroy"},
      {{"--options-file", home.file("none.conf")}, "cannot be read: does not exist"},
  };
  for (const auto& c : cases) {
    test::ToolProcess tool;
    ASSERT_TRUE(tool.start(c.args, home.env()));
    EXPECT_EQ(tool.wait_for_exit(10s), 2) << c.said;
    EXPECT_TRUE(tool.wait_for_text(c.said, 1s)) << c.said;
  }
  EXPECT_FALSE(fs::exists(home.config_home() + "/qrm-service")) << "no settings folder was made";
}

std::size_t lines_in(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Both run from one options file each, in one config folder, at the same time.
TEST(InstancesEndToEnd, TwoInstancesLoggingAtOnceWriteTheirOwnDebugAndHistoryFiles) {
  // A simulator serves one client at a time: one each.
  const std::string addresses[2] = {test::unique_loopback(), test::unique_loopback()};
  test::SimProcess sims[2] = {test::SimProcess({"--listen", addresses[0] + ":50000"}),
                              test::SimProcess({"--listen", addresses[1] + ":50000"})};
  for (const test::SimProcess& sim : sims) ASSERT_TRUE(sim.ok());
  test::TestHome home;
  // Unique per run: the debug log goes to the program's folder when it may
  // write there, which all test runs share.
  const std::string tag = fs::path(home.path()).filename().string();
  std::string names[2];
  test::ToolProcess tools[2];
  for (int i = 0; i < 2; ++i) {
    names[i] = "bench" + std::to_string(i) + "-" + tag.substr(tag.size() - 6);
    for (char& c : names[i])
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    const std::string conf = home.file(names[i] + ".conf");
    std::ofstream(conf) << "/IP " << addresses[i] << "\n--log-debug\n--log-history " << home.file(names[i] + " history.csv")
                        << "\n--locale en_US\n";
    ASSERT_TRUE(tools[i].start({"--headless", "--instance", names[i], "--options-file", conf}, home.env()));
  }
  for (test::ToolProcess& tool : tools)
    ASSERT_TRUE(tool.wait_for_text("status: Connected", kConnectWait)) << ::testing::PrintToString(tool.lines());

  std::vector<fs::path> debug_files[2];
  // Whatever happens, no debug file of this test stays behind.
  struct Remove {
    std::vector<fs::path>* files;
    ~Remove() {
      std::error_code ignored;
      for (int i = 0; i < 2; ++i)
        for (const fs::path& f : files[i]) fs::remove(f, ignored);
    }
  } remove{debug_files};
  const auto find_debug_files = [&](int i) {
    debug_files[i].clear();
    for (const std::string& folder : {fs::path(QRM_SERVICE_BINARY).parent_path().string(),
                                      home.data_home() + "/qrm-service"}) {
      if (!fs::is_directory(folder)) continue;
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("qrm-service-" + names[i] + "_"))
          debug_files[i].push_back(entry.path());
    }
  };
  // Both files grow by a line a tick while the link is up.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  bool grown = false;
  while (!grown && std::chrono::steady_clock::now() < deadline) {
    grown = true;
    for (int i = 0; i < 2; ++i) {
      find_debug_files(i);
      grown = grown && debug_files[i].size() == 1 && lines_in(debug_files[i][0].string()) >= 3 &&
              lines_in(home.file(names[i] + " history.csv")) >= 3;
    }
    if (!grown) std::this_thread::sleep_for(50ms);
  }
  for (test::ToolProcess& tool : tools) EXPECT_EQ(tool.stop(), 0);
  EXPECT_TRUE(grown);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(debug_files[i].size(), 1u) << names[i];
    std::ifstream in(debug_files[i][0]);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "TimeStamp ADC1 ADC2\r") << "one file per tool, never a second header";
  }
  EXPECT_FALSE(fs::exists(home.config_home() + "/qrm-service/settings.ini"));
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool ok() const { return bound_; }
  // Waits, bounded, for a message holding `text`.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[512];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)).find(text) != std::string::npos) return true;
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST(InstancesEndToEnd, AsAServiceItSaysReadyAndFeedsTheWatchdogWhileTheCycleRuns) {
  test::TestHome home;
  NotifySocket manager(home.file("notify"));
  ASSERT_TRUE(manager.ok());
  test::ToolProcess tool;
  std::vector<std::string> env = home.env();
  env.push_back("NOTIFY_SOCKET=" + home.file("notify"));
  env.push_back("WATCHDOG_USEC=600000");
  // No device answers: readiness comes with the first attempt all the same.
  ASSERT_TRUE(tool.start({"--headless", "/IP", test::unique_loopback()}, env));
  EXPECT_TRUE(manager.wait_for("READY=1", 10s));
  EXPECT_TRUE(manager.wait_for("WATCHDOG=1", 5s));
  EXPECT_TRUE(manager.wait_for("WATCHDOG=1", 5s));
  EXPECT_EQ(tool.stop(), 0);
  EXPECT_TRUE(manager.wait_for("STOPPING=1", 1s));
}

}  // namespace
}  // namespace qrm
