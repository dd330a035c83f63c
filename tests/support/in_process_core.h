#pragma once
// The tool's real core in the test process, connected over Ethernet to a
// simulator, and run step by step from the test thread: a test can set a
// request flag, run the loop until the cycle has served it, and read the
// form model directly. Every wait is bounded.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/service_core.h"

namespace qrm::test {

class InProcessCore {
 public:
  explicit InProcessCore(const std::string& ip) { core_.start({"qrm-service", "/IP", ip}); }
  ~InProcessCore() { core_.shutdown(); }

  // Runs the loop until `done` holds; false after `timeout`.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      core_.loop().run_ready();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Until the link is in service mode and the connection read is done.
  bool connect() {
    return run_until(
        [this] { return core_.cycle().initialise_service_count > 0 && core_.link().gbServiceComOK; });
  }
  // Sets the request flag, lets the cycle consume it, and runs one more tick.
  bool serve(bool RequestFlags::*flag) {
    core_.cycle().flags.*flag = true;
    if (!run_until([&] { return !(core_.cycle().flags.*flag); })) return false;
    return one_tick();
  }
  bool one_tick() {
    const int before = ticks_;
    return run_until([&] { return ticks_ > before; });
  }

  ServiceCore& core() { return core_; }
  FormModel& form() { return core_.form(); }

 private:
  int ticks_ = 0;
  // Counts ticks through the state display, which runs once at the end of
  // every tick.
  ServiceCore core_{system_clock(), system_multimedia_timer(), [this](CycleHooks& h) {
                      h.SetStateInfo = [this, previous = h.SetStateInfo] {
                        previous();
                        ++ticks_;
                      };
                    }};
};

}  // namespace qrm::test
