#pragma once
// "--update-firmware FILE.hex": the scripted form of "Load Hex File" and
// "Update Device" for a production line. It chooses the file, presses the
// button, reports the progress (percent of the file's lines) on standard
// error, waits for the restarted device to be back in normal service and
// prints the firmware version it now reports. The loop stops when it is
// over; the exit code tells how it went.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qrm {

class ServiceCore;
class Timer;

// How long a device may take to answer at first, and to come back after the
// start of its new firmware.
inline constexpr std::int64_t kUpdateDeviceWaitMs = 30000;
inline constexpr int kUpdateWatchPeriodMs = 20;

enum UpdateExit : int {
  kUpdateSucceeded = 0,
  kUpdateFailed = 1,      // the procedure reported an error
  kUpdateNoDevice = 3,    // no device to update answered in time
  kUpdateDeviceLost = 4,  // the device did not come back in normal service
};

class FirmwareUpdateCommand {
 public:
  // Call after ServiceCore::start(); runs on the core's loop.
  FirmwareUpdateCommand(ServiceCore& core, const std::string& path, std::FILE* out);

  bool finished() const { return finished_; }
  int exit_code() const { return exit_code_; }

 private:
  enum class Phase { Updating, WaitingForDevice };
  void watch();
  void report_progress();
  void end(int code, const std::string& line);

  ServiceCore& core_;
  std::FILE* out_;
  Timer& watch_timer_;
  Phase phase_ = Phase::Updating;
  int runs_before_ = 0;
  int connections_before_ = 0;
  bool link_seen_ = false;
  int percent_shown_ = -1;
  std::int64_t deadline_ms_ = 0;
  bool finished_ = false;
  int exit_code_ = kUpdateFailed;
};

}  // namespace qrm
