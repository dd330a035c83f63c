#pragma once
// Time as the core sees it. Production code uses the system clock; unit tests
// put a manual clock in its place so that no test waits in real time.

#include <cstdint>

namespace qrm {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale (not the time of day).
  virtual std::int64_t now_ms() const = 0;
  // The operating system's sleep, as the transactions use it between rounds.
  virtual void sleep_ms(int ms) = 0;
};

// The process's monotonic clock with real sleeps.
Clock& system_clock();

}  // namespace qrm
