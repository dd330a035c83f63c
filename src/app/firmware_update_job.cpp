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
    : HeadlessJob("firmware update", "update-firmware"), path_(std::move(path)) {}

std::optional<int> FirmwareUpdateJob::step(ServiceCore& core) {
  switch (phase_) {
    case Phase::Start:
      return start(core);
    case Phase::Connect:
      return connect(core);
    case Phase::Updating:
      return updating(core);
    case Phase::Restarting:
      return wait_for_restart(core);
  }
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
  runs_before_ = core.firmware_update().runs_finished();
  if (!core.firmware_update().ExternalFirmwareChoosen()) {
    say("error: no firmware file chosen");
    return kJobFailed;
  }
  versions_before_ = core.link().firmware_versions_read;
  deadline_ms_ = core.clock().now_ms() + kJobConnectTimeoutMs;
  phase_ = Phase::Connect;
  return std::nullopt;
}

std::optional<int> FirmwareUpdateJob::connect(ServiceCore& core) {
  const LinkState& link = core.link();
  const bool in_service = connected(core);
  // Normal service or update-only mode: either lets the update run.
  if (in_service || link.update_only()) {
    read_identity(core);
    if (!record_.firmware_before && link.firmware_versions_read > 0)
      record_.firmware_before = link.last_firmware_version;
    if (!core.input().click("button_UpdateDevice")) {
      say("error: no firmware file chosen");
      return kJobFailed;
    }
    phase_ = Phase::Updating;
    return std::nullopt;
  }
  if (const auto code = refuse_version(core, versions_before_, "the unit reports", true, kJobNoDevice)) {
    record_.firmware_before = link.last_firmware_version;
    return code;
  }
  if (core.clock().now_ms() < deadline_ms_) return std::nullopt;
  say("error: no device answered within " + std::to_string(kJobConnectTimeoutMs / 1000) + " s");
  return kJobNoDevice;
}

std::optional<int> FirmwareUpdateJob::updating(ServiceCore& core) {
  const FirmwareUpdate& update = core.firmware_update();
  report_progress(core);
  if (update.runs_finished() == runs_before_) return std::nullopt;
  if (!update.last_run_succeeded()) {
    say("error: " + one_line(update.last_error()));
    return kJobFailed;
  }
  if (percent_shown_ < kWholePercent) say("progress: 100%");
  say(std::string(kFirmwareUpdateDone) + ", waiting for the device");
  expect_restart(core);
  phase_ = Phase::Restarting;
  return std::nullopt;
}

void FirmwareUpdateJob::on_signal_thread(ServiceCore& core) {
  // The tick under way may go on from the message it sends to the next ones.
  core.firmware_update().hold();
}

std::optional<int> FirmwareUpdateJob::cancel_step(ServiceCore& core) {
  RequestFlags& flags = core.cycle().flags;
  if (phase_ != Phase::Updating || !flags.gbButton_Bootloader) return cancelled({});
  const bool touched = core.firmware_update().device_in_boot_loader();
  // The machine takes no further step: the request is what drives it.
  flags.gbButton_Bootloader = false;
  return cancelled(touched ? "the unit is in its boot loader: run the update again to finish"
                           : "the unit was not touched");
}

void FirmwareUpdateJob::report_progress(ServiceCore& core) {
  const Control& bar = core.form().progress_bar("progressBar_Bootloader");
  if (bar.maximum() <= 0 || bar.value() <= 0) return;
  const int percent = static_cast<int>(static_cast<long long>(bar.value()) * kWholePercent / bar.maximum());
  if (percent == percent_shown_) return;
  percent_shown_ = percent;
  say("progress: " + std::to_string(percent) + "%");
}

}  // namespace qrm
