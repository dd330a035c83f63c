/*
 * Supplies one shared Clock, created on first use, whose readings come from the steady clock and
 * so do not jump when the time of day is set.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace qrm {

namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void sleep_ms(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace qrm
