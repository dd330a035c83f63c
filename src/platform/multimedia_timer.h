#pragma once
// The finest timer period the system offers. Desktop systems with coarse
// default timers need a period requested at start-up for 1 ms sleeps to last
// 1 ms; Linux timers are fine-grained already, so the system layer reports a
// 1 ms period and does nothing else.

#include <cstdint>

namespace qrm {

struct TimeCaps {
  std::uint32_t wPeriodMin = 0;
  std::uint32_t wPeriodMax = 0;
};

class MultimediaTimer {
 public:
  virtual ~MultimediaTimer() = default;
  // True on success, like a status of 0.
  virtual bool timeGetDevCaps(TimeCaps& caps) = 0;
  virtual void timeBeginPeriod(std::uint32_t period) = 0;
  virtual void timeEndPeriod(std::uint32_t period) = 0;
};

MultimediaTimer& system_multimedia_timer();

}  // namespace qrm
