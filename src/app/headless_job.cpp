/*
 * Turns the start options into at most one job and gives jobs their shared way to report and to
 * wait for a device. While a wait is still running, wait_for_connection() returns nothing and
 * leaves connected_now false, so a step must look at both before it goes on.
 */
#include "app/headless_job.h"

#include "app/firmware_update_job.h"
#include "app/log_line.h"
#include "app/procedure_jobs.h"
#include "app/service_core.h"
#include "app/startup_options.h"

namespace qrm {

void HeadlessJob::say(std::string_view text) const {
  // The marker only picks the level and stays in the text, so the line reads "[error] <prefix>:
  // error: ...".
  const LogLevel level = text.starts_with("error: ") ? LogLevel::kError : LogLevel::kInfo;
  print_log_line(out_, level, prefix_ + ": " + std::string(text));
}

bool HeadlessJob::connected(ServiceCore& core) {
  return core.link().gbServiceComOK && core.cycle().initialise_service_count > 0;
}

std::optional<int> HeadlessJob::wait_for_connection(ServiceCore& core, bool& connected_now) {
  connected_now = connected(core);
  if (connected_now) return std::nullopt;
  const std::int64_t now = core.clock().now_ms();
  // Later calls keep this first start: a wait begun at 5000 ms ends at 35000 ms.
  if (!waiting_since_ms_) waiting_since_ms_ = now;
  if (now - *waiting_since_ms_ < kJobConnectTimeoutMs) return std::nullopt;
  say("error: no device answered within " + std::to_string(kJobConnectTimeoutMs / 1000) + " s");
  return kJobNoDevice;
}

std::unique_ptr<HeadlessJob> make_headless_job(const StartupOptions& options, std::string& error) {
  if (!options.procedure_option_errors.empty()) {
    error = options.procedure_option_errors.front();
    return nullptr;
  }
  // The order decides when several are set: firmware, then table download, then auto tune.
  if (options.update_firmware) return std::make_unique<FirmwareUpdateJob>(*options.update_firmware);
  if (options.lut_download) return std::make_unique<LutDownloadJob>(*options.lut_download, options.lut_start);
  if (options.auto_tune_channel)
    return std::make_unique<AutoTuneJob>(*options.auto_tune_channel, options.tune_model,
                                         options.auto_tune_copy);
  return nullptr;
}

}  // namespace qrm
