/*
 * Reads the system's realtime clock, or takes a given count of UTC milliseconds, and turns it into
 * calendar fields or a local millisecond count. The broken_down overload for the current time
 * hands over to the one that takes whole seconds, which local_time_at also uses, so CivilTime is
 * filled in one place.
 */
#include "platform/wall_clock.h"

#include <time.h>

#include <chrono>
#include <ctime>

namespace qrm {

namespace {

CivilTime broken_down(std::time_t seconds, int millisecond, bool local) {
  tm parts{};
  if (local) {
    ::localtime_r(&seconds, &parts);
  } else {
    ::gmtime_r(&seconds, &parts);
  }
  // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and 1.
  return CivilTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   millisecond,
                   local ? static_cast<int>(parts.tm_gmtoff) : 0};
}

CivilTime broken_down(bool local) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return broken_down(now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), local);
}

// Rounds toward minus infinity where plain division rounds toward zero. For -1 ms, -1 / 1000 is 0,
// the remainder is nonzero and the signs differ, so the second is -1 and local_time_at is left
// with millisecond 999, not -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

class SystemWallClock final : public WallClock {
 public:
  CivilTime local_now() const override { return broken_down(true); }
  CivilTime utc_now() const override { return broken_down(false); }
};

}  // namespace

WallClock& system_wall_clock() {
  static SystemWallClock clock;
  return clock;
}

std::int64_t local_now_ms() {
  using namespace std::chrono;
  // One reading serves both the count and the offset, so the two belong to the same instant.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return duration_cast<milliseconds>(now.time_since_epoch()).count() +
         static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

std::int64_t utc_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

CivilTime local_time_at(std::int64_t utc_ms) {
  const std::int64_t seconds = floor_div(utc_ms, 1000);
  return broken_down(static_cast<std::time_t>(seconds), static_cast<int>(utc_ms - seconds * 1000), true);
}

std::int64_t utc_offset_s_at(std::int64_t utc_ms) {
  const std::int64_t seconds = floor_div(utc_ms, 1000);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace qrm
