#pragma once
// "--update-firmware FILE.hex", the one-shot run a production line scripts:
// chooses the file and presses "Update Device" as a user would, prints the
// progress (percent of the file's lines), waits for the restarted device to
// be back in normal service and prints the firmware version it now reports.
// A device in update-only mode is updated too.
//
// A unit in normal service is asked for its identity first, so that the
// record names the unit even when the update then fails.

#include <cstdint>
#include <optional>
#include <string>

#include "app/headless_job.h"

namespace qrm {

class FirmwareUpdateJob final : public HeadlessJob {
 public:
  explicit FirmwareUpdateJob(std::string path);
  void on_signal_thread(ServiceCore& core) override;
  std::optional<int> prepare(ServiceCore& core) override;

 protected:
  std::optional<int> step(ServiceCore& core) override;
  // Between ticks no message is under way: the update stops after the last
  // one the boot loader answered.
  std::optional<int> cancel_step(ServiceCore& core) override;

 private:
  enum class Phase { Start, Connect, Updating, Restarting };
  std::optional<int> start(ServiceCore& core);
  std::optional<int> connect(ServiceCore& core);
  std::optional<int> updating(ServiceCore& core);
  void report_progress(ServiceCore& core);

  std::string path_;
  Phase phase_ = Phase::Start;
  int runs_before_ = 0;
  int versions_before_ = 0;
  int percent_shown_ = -1;
  std::int64_t deadline_ms_ = 0;
};

}  // namespace qrm
