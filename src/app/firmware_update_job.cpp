/*
 * Performs a firmware update as a headless job that advances in short steps. prepare() picks and
 * checks the file before stepping begins; step() then dispatches on phase_, from the button click
 * through the update to the device's restart. An empty result means "call again", while a value
 * ends the run as its exit code. The phases share deadline_ms_, which is set anew on entering each
 * wait.
 */
#include "app/firmware_update_job.h"

#include "app/service_core.h"
#include "link/firmware_identity.h"

namespace qrm {

namespace {

constexpr int kWholePercent = 100;

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

FirmwareUpdateJob::FirmwareUpdateJob(std::string path)
    : HeadlessJob("firmware update"), path_(std::move(path)) {}

std::optional<int> FirmwareUpdateJob::step(ServiceCore& core) {
  switch (phase_) {
    case Phase::Start:
      return start(core);
    case Phase::Updating:
      return updating(core);
    case Phase::Restarting:
      return restarting(core);
  }
  // Reached only if phase_ holds none of the listed values.
  return kJobFailed;
}

std::optional<int> FirmwareUpdateJob::prepare(ServiceCore& core) {
  core.file_chosen("button_LoadHex", path_);
  if (!core.firmware_update().ExternalFirmwareChoosen()) {
    say("error: no firmware file chosen");
    return kJobFailed;
  }
  // A file that cannot be sent is named now, not after the device was found.
  if (const std::string fault = core.firmware_update().CheckHexFile(); !fault.empty()) {
    say("error: " + one_line(fault));
    return kJobFailed;
  }
  return std::nullopt;
}

std::optional<int> FirmwareUpdateJob::start(ServiceCore& core) {
  // Must precede the click: updating() recognises the end of this run by a count above this one.
  runs_before_ = core.firmware_update().runs_finished();
  // The request waits for a link, as the button's does.
  if (!core.input().click("button_UpdateDevice")) {
    say("error: no firmware file chosen");
    return kJobFailed;
  }
  // The wait for a device counts from the click, so the time spent checking the file in prepare()
  // is not charged to it.
  deadline_ms_ = core.clock().now_ms() + kJobConnectTimeoutMs;
  phase_ = Phase::Updating;
  return std::nullopt;
}

// Tests for a finished run before the deadline, so a result that is already there wins over a
// timeout. link_seen_ is never cleared: one sighting of the link switches the timeout off for the
// rest of this phase.
std::optional<int> FirmwareUpdateJob::updating(ServiceCore& core) {
  const FirmwareUpdate& update = core.firmware_update();
  // Normal service or update-only mode: either lets the update run.
  link_seen_ = link_seen_ || core.link().gbBootloaderComOK;
  report_progress(core);
  if (update.runs_finished() > runs_before_) {
    if (!update.last_run_succeeded()) {
      say("error: " + one_line(update.last_error()));
      return kJobFailed;
    }
    // The bar may never have been seen full between two steps; this closes the progress output
    // without printing 100% twice.
    if (percent_shown_ < kWholePercent) say("progress: 100%");
    say(std::string(kFirmwareUpdateDone) + ", waiting for the device");
    // Taken once the update has ended, so connections made earlier, during the wait or the update,
    // do not pass for the restart.
    connections_before_ = core.cycle().initialise_service_count;
    deadline_ms_ = core.clock().now_ms() + kUpdateRestartTimeoutMs;
    phase_ = Phase::Restarting;
    return std::nullopt;
  }
  // Once a link was up the procedure runs to its own end.
  if (!link_seen_ && core.clock().now_ms() >= deadline_ms_) {
    say("error: no device answered within " + std::to_string(kJobConnectTimeoutMs / 1000) + " s");
    return kJobNoDevice;
  }
  return std::nullopt;
}

std::optional<int> FirmwareUpdateJob::restarting(ServiceCore& core) {
  // A new initialisation and a working service link are both required; the link flag alone could
  // still describe the old connection.
  if (core.cycle().initialise_service_count > connections_before_ && core.link().gbServiceComOK) {
    const std::optional<std::uint32_t> version = query_firmware_version(core.transactions());
    if (!version) {
      core.transactions().CommError();
      say("error: the device did not report its firmware version");
      return kJobDeviceNotBack;
    }
    // The number is in hundredths: 205 reads as 2.05.
    say(format_text("firmware version %0.2f", *version / 100.0));
    return kJobSucceeded;
  }
  // Checked after the test for a returned device, so one that is back by the step in which the
  // time runs out still succeeds.
  if (core.clock().now_ms() < deadline_ms_) return std::nullopt;
  say("error: the device was not back in normal service within " +
      std::to_string(kUpdateRestartTimeoutMs / 1000) + " s");
  return kJobDeviceNotBack;
}

void FirmwareUpdateJob::report_progress(ServiceCore& core) {
  const Control& bar = core.form().progress_bar("progressBar_Bootloader");
  // Guards the division below and keeps quiet until the bar has moved.
  if (bar.maximum() <= 0 || bar.value() <= 0) return;
  // Multiplied as long long to avoid overflow, then truncated: 1 of 300 gives 0, 299 of 300 gives
  // 99, and 100 appears only when the bar is full.
  const int percent = static_cast<int>(static_cast<long long>(bar.value()) * kWholePercent / bar.maximum());
  // Many steps fall within one percent; each new value is printed once. The initial -1 lets a
  // first 0% through.
  if (percent == percent_shown_) return;
  percent_shown_ = percent;
  say("progress: " + std::to_string(percent) + "%");
}

}  // namespace qrm
