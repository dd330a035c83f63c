#pragma once
// "--reset-device": resets the unit (as "Reset TEC" does), waits for it to be
// back in normal service and prints the firmware version it reports. A run
// that failed may have left an error latched on the unit; this clears it
// from the command line.

#include <optional>

#include "app/headless_job.h"

namespace qrm {

class ResetDeviceJob final : public HeadlessJob {
 public:
  ResetDeviceJob();
  std::optional<int> step(ServiceCore& core) override;

 private:
  enum class Phase { Connect, Restarting };
  Phase phase_ = Phase::Connect;
};

}  // namespace qrm
