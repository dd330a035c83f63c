// A device reset against the real simulator, with the tool's core running in
// this process on its own thread (the reset is requested the way the "Reset
// TEC" button does it, by its flag). The link must drop quietly, identify the
// device again and be back in normal service mode, without reporting a
// communication error.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless.h"
#include "app/service_core.h"
#include "support/sim_process.h"
#include "support/test_env.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;

// The core on a thread of its own; its published changes as headless lines.
class RunningCore {
 public:
  explicit RunningCore(std::vector<std::string> args) {
    core_.form().set_change_sink([this](std::vector<ControlChange> changes) {
      std::lock_guard lock(mutex_);
      for (const ControlChange& c : changes) {
        if (c.state.name == "label_status") lines_.push_back("status: " + c.state.text);
        if (c.state.name == "panel_connect") lines_.push_back("panel: " + panel_colour_name(c.state.back));
      }
      changed_.notify_all();
    });
    thread_ = std::thread([this, args] {
      core_.start(args);
      core_.loop().run();
      core_.shutdown();
    });
  }
  ~RunningCore() {
    core_.loop().quit();
    thread_.join();
  }
  // Runs f on the core's thread, between ticks, as a click would.
  void post(std::function<void(ServiceCore&)> f) {
    core_.loop().post([this, f] { f(core_); });
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  bool wait_for(const std::string& line, std::size_t from, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < lines_.size(); ++i)
        if (lines_[i] == line) return true;
      return false;
    });
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t count_from(const std::string& line, std::size_t from) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (std::size_t i = from; i < lines_.size(); ++i) n += lines_[i] == line;
    return n;
  }
  int initialise_count() {
    std::promise<int> p;
    auto f = p.get_future();
    post([&p](ServiceCore& c) { p.set_value(c.cycle().initialise_service_count); });
    return f.wait_for(5s) == std::future_status::ready ? f.get() : -1;
  }

 private:
  ServiceCore core_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

struct ResetCase {
  const char* name;
  bool ethernet;
  friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }
};

class ResetEndToEnd : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetEndToEnd, DropsQuietlyIdentifiesAgainAndServes) {
  const ResetCase& c = GetParam();
  const std::string ip = test::unique_loopback();
  SimProcess sim(c.ethernet ? std::vector<std::string>{"--listen", ip + ":50000", "--trace"}
                            : std::vector<std::string>{"--pty", "--trace"});
  ASSERT_TRUE(sim.ok());
  std::vector<std::string> args{"qrm-service", "--headless", "/NoUSBDelay"};
  if (c.ethernet) {
    args.insert(args.end(), {"/IP", ip});
  } else {
    args.insert(args.end(), {"/USBPort", sim.pty_path()});
  }
  RunningCore core(args);
  ASSERT_TRUE(core.wait_for("status: Connected", 0, 20s));
  ASSERT_EQ(core.initialise_count(), 1);

  const std::size_t from = core.size();
  core.post([](ServiceCore& s) { s.cycle().flags.gbButton_Reset = true; });
  ASSERT_TRUE(sim.wait_for_text("RS", 5s));
  // Back in service: initialise_service ran a second time.
  for (int i = 0; i < 150 && core.initialise_count() < 2; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(core.initialise_count(), 2);
  if (::testing::Test::HasFailure() || core.count_from("panel: red", from) > 0) {
    const auto lines = core.lines();
    for (std::size_t i = 0; i < lines.size() && i < 40; ++i)
      std::fprintf(stderr, "tool: %s\n", lines[i].c_str());
    // The simulator's side of the reset, without the refresh traffic.
    int shown = 0;
    for (const auto& l : sim.lines()) {
      if (l.find(" > ") != std::string::npos || l.find("?P") != std::string::npos) continue;
      if (++shown > 40) break;
      std::fprintf(stderr, "sim: %s\n", l.c_str());
    }
  }
  EXPECT_EQ(core.count_from("status: Communication error with Device", from), 0u);
  EXPECT_EQ(core.count_from("panel: red", from), 0u);
  if (!c.ethernet) {
    // Identified again at the initial rate, then switched once more.
    std::size_t cs = 0;
    for (const auto& l : sim.lines()) cs += l.find("CS000F4240") != std::string::npos;
    EXPECT_EQ(cs, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, ResetEndToEnd,
                         ::testing::Values(ResetCase{"pty", false}, ResetCase{"tcp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrm
