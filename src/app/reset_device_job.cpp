#include "app/reset_device_job.h"

#include "app/service_core.h"

namespace qrm {

ResetDeviceJob::ResetDeviceJob() : HeadlessJob("reset", "reset-device") {}

std::optional<int> ResetDeviceJob::step(ServiceCore& core) {
  switch (phase_) {
    case Phase::Connect: {
      bool now = false;
      if (const auto code = wait_for_connection(core, now)) return code;
      if (!now) return std::nullopt;
      // As the remote command does: the button may be disabled while the
      // unit's flash is busy, the request is not.
      core.cycle().flags.gbButton_Reset = true;
      say("resetting the unit");
      expect_restart(core);
      phase_ = Phase::Restarting;
      return std::nullopt;
    }
    case Phase::Restarting:
      return wait_for_restart(core);
  }
  return kJobFailed;
}

}  // namespace qrm
