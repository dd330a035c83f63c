/*
 * Supplies one process-wide timer whose capability query succeeds with a range of 1 to 1000000,
 * and whose begin and end calls have no effect.
 */
#include "platform/multimedia_timer.h"

namespace qrm {

namespace {

class LinuxMultimediaTimer final : public MultimediaTimer {
 public:
  bool timeGetDevCaps(TimeCaps& caps) override {
    caps.wPeriodMin = 1;
    caps.wPeriodMax = 1000000;
    return true;
  }
  void timeBeginPeriod(std::uint32_t) override {}
  void timeEndPeriod(std::uint32_t) override {}
};

}  // namespace

MultimediaTimer& system_multimedia_timer() {
  static LinuxMultimediaTimer timer;
  return timer;
}

}  // namespace qrm
