#pragma once
// "--update-firmware FILE.hex", the one-shot run a production line scripts:
// chooses the file and presses "Update Device" as a user would, prints the
// progress (percent of the file's lines), waits for the restarted device to
// be back in normal service and prints the firmware version it now reports.
// A device in update-only mode is updated too.

#include <cstdint>
#include <optional>
#include <string>

#include "app/headless_job.h"

namespace qrm {

// The updated device did not come back in normal service in time.
inline constexpr int kJobDeviceNotBack = 4;
// How long the restarted device may take to be back.
inline constexpr std::int64_t kUpdateRestartTimeoutMs = 30000;

class FirmwareUpdateJob final : public HeadlessJob {
 public:
  explicit FirmwareUpdateJob(std::string path);
  std::optional<int> prepare(ServiceCore& core) override;
  std::optional<int> step(ServiceCore& core) override;

 private:
  enum class Phase { Start, Updating, Restarting };
  std::optional<int> start(ServiceCore& core);
  std::optional<int> updating(ServiceCore& core);
  std::optional<int> restarting(ServiceCore& core);
  void report_progress(ServiceCore& core);

  std::string path_;
  Phase phase_ = Phase::Start;
  int runs_before_ = 0;
  int connections_before_ = 0;
  bool link_seen_ = false;
  int percent_shown_ = -1;
  std::int64_t deadline_ms_ = 0;
};

}  // namespace qrm
