/*
 * Drives one firmware update from a periodic timer on the core's loop and turns its outcome into
 * an exit code. The constructor chooses the file, clicks the update button and starts the timer;
 * watch() then polls the core's state without blocking. It first waits for the update run to
 * finish, then for the device to be initialised again, and asks for its version. Every outcome
 * goes through end(), which stops the timer and the loop.
 */
#include "app/firmware_update_command.h"

#include "app/service_core.h"
#include "link/firmware_identity.h"

namespace qrm {

namespace {

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

FirmwareUpdateCommand::FirmwareUpdateCommand(ServiceCore& core, const std::string& path, std::FILE* out)
    : core_(core),
      out_(out),
      watch_timer_(
          core.loop().add_timer("firmware_update_watch", kUpdateWatchPeriodMs, [this] { watch(); })) {
  core_.file_chosen("button_LoadHex", path);
  // Read before the click, so the end of this run shows as a rise above the stored count.
  runs_before_ = core_.firmware_update().runs_finished();
  deadline_ms_ = core_.clock().now_ms() + kUpdateDeviceWaitMs;
  if (!core_.input().click("button_UpdateDevice")) {
    // The loop's quit flag stays set, so a run() entered after this returns at once.
    end(kUpdateFailed, "firmware update failed: no firmware file chosen");
    return;
  }
  watch_timer_.start();
}

void FirmwareUpdateCommand::watch() {
  if (finished_) return;
  const FirmwareUpdate& update = core_.firmware_update();
  const LinkState& link = core_.link();
  const std::int64_t now = core_.clock().now_ms();
  switch (phase_) {
    case Phase::Updating:
      // Latched: a link that drops later in the update no longer counts as a device that never
      // answered.
      link_seen_ = link_seen_ || link.gbBootloaderComOK;
      report_progress();
      if (update.runs_finished() > runs_before_) {
        if (!update.last_run_succeeded()) {
          end(kUpdateFailed, "firmware update failed: " + one_line(update.last_error()));
          return;
        }
        // Polling can miss the bar's last value, so the closing 100% is printed here unless it was
        // already shown.
        if (percent_shown_ < 100) std::fprintf(out_, "firmware update: 100%%\n");
        phase_ = Phase::WaitingForDevice;
        // The baseline for the restart: only an initialisation counted after this point shows that
        // the device came back.
        connections_before_ = core_.cycle().initialise_service_count;
        deadline_ms_ = now + kUpdateDeviceWaitMs;
        std::fprintf(out_, "firmware update: %s, waiting for the device\n",
                     std::string(kFirmwareUpdateDone).c_str());
        std::fflush(out_);
        return;
      }
      // Once the link is up the procedure runs to its own end; before, a
      // device that never answers ends the wait.
      if (!link_seen_ && now >= deadline_ms_) end(kUpdateNoDevice, "firmware update: no device answered");
      return;
    case Phase::WaitingForDevice:
      // Both conditions are needed, since gbServiceComOK alone could still stem from the
      // connection before the restart.
      if (core_.cycle().initialise_service_count > connections_before_ && link.gbServiceComOK) {
        const std::optional<std::uint32_t> version = query_firmware_version(core_.transactions());
        if (!version) {
          core_.transactions().CommError();
          end(kUpdateDeviceLost, "firmware update: the device did not report its firmware version");
          return;
        }
        // A reported 123 is printed as 1.23.
        end(kUpdateSucceeded, format_text("firmware version: %0.2f", *version / 100.0));
        return;
      }
      if (now >= deadline_ms_)
        end(kUpdateDeviceLost, "firmware update: the device did not come back in normal service");
      return;
  }
}

void FirmwareUpdateCommand::report_progress() {
  const Control& bar = core_.form().progress_bar("progressBar_Bootloader");
  if (bar.maximum() <= 0 || bar.value() <= 0) return;
  // Widened before multiplying, so a large line count cannot overflow int. The division truncates:
  // 999 of 1000 gives 99.
  const int percent = static_cast<int>(static_cast<long long>(bar.value()) * 100 / bar.maximum());
  if (percent == percent_shown_) return;
  percent_shown_ = percent;
  std::fprintf(out_, "firmware update: %d%%\n", percent);
  std::fflush(out_);
}

void FirmwareUpdateCommand::end(int code, const std::string& line) {
  // Makes any later watch() return at once, so the result is reported once.
  finished_ = true;
  exit_code_ = code;
  watch_timer_.stop();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
  core_.loop().quit();
}

}  // namespace qrm
