#pragma once
// A clock that moves only when told to: sleeps advance it at once, so a test
// that exercises a 900 ms timeout runs in no time and can still read how long
// the code would have waited.

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace qrm::test {

class ManualClock final : public Clock {
 public:
  std::int64_t now_ms() const override { return now_; }
  void sleep_ms(int ms) override {
    sleeps_.push_back(ms);
    if (ms > 0) now_ += ms;
  }

  void advance(std::int64_t ms) { now_ += ms; }
  // Every sleep asked for, in order.
  const std::vector<int>& sleeps() const { return sleeps_; }

 private:
  std::int64_t now_ = 0;
  std::vector<int> sleeps_;
};

}  // namespace qrm::test
