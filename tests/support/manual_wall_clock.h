#pragma once
// A time of day that moves only when told to, for recorders that count
// seconds of the local clock and stamp lines with UTC.

#include "platform/wall_clock.h"

namespace qrm::test {

class ManualWallClock final : public WallClock {
 public:
  CivilTime local_now() const override { return local; }
  CivilTime utc_now() const override { return utc; }

  CivilTime local{2024, 3, 7, 14, 5, 9, 0, 3600};
  CivilTime utc{2024, 3, 7, 13, 5, 9, 0};
};

}  // namespace qrm::test
