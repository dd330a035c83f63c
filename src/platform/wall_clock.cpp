#include "platform/wall_clock.h"

#include <time.h>

#include <chrono>
#include <ctime>

namespace qrm {

namespace {

CivilTime broken_down(bool local) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  if (local) {
    ::localtime_r(&now.tv_sec, &parts);
  } else {
    ::gmtime_r(&now.tv_sec, &parts);
  }
  return CivilTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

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

std::int64_t utc_offset_s_at(std::int64_t utc_ms) {
  const std::int64_t seconds = utc_ms / 1000 - (utc_ms % 1000 < 0 ? 1 : 0);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace qrm
