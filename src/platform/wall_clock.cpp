#include "platform/wall_clock.h"

#include <time.h>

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

}  // namespace qrm
