#include "app/headless_job.h"

#include <csignal>

#include "app/firmware_update_job.h"
#include "app/log_line.h"
#include "app/procedure_jobs.h"
#include "app/reset_device_job.h"
#include "app/service_core.h"
#include "app/startup_options.h"
#include "link/firmware_identity.h"
#include "platform/atomic_file.h"
#include "platform/outside_file.h"

namespace qrm {

namespace {

constexpr std::string_view kErrorMark = "error: ";
constexpr std::uint32_t kSerialNumber = 0x02010001;
constexpr std::uint32_t kDeviceType = 0x02010002;
constexpr std::uint32_t kHardwareVersion = 0x02010000;
constexpr const char* kUniqueIdLabel = "label_UniqueId";
constexpr std::string_view kNotRead = "NA";
constexpr const char* kStandardOutput = "-";

struct SignalName {
  int signal;
  const char* name;
};
constexpr SignalName kSignalNames[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

std::string signal_name(int signal) {
  for (const SignalName& s : kSignalNames)
    if (s.signal == signal) return s.name;
  return "signal " + std::to_string(signal);
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string version_words(std::uint32_t version) { return format_text("V %02.2f", version / 100.0); }

}  // namespace

HeadlessJob::HeadlessJob(std::string prefix, std::string procedure, std::FILE* out)
    : prefix_(std::move(prefix)), out_(out) {
  record_.procedure = std::move(procedure);
  record_.started = iso8601_local(std::time(nullptr));
}

std::optional<int> HeadlessJob::advance(ServiceCore& core) {
  if (!started_ms_) started_ms_ = core.clock().now_ms();
  record_.duration_s = static_cast<double>(core.clock().now_ms() - *started_ms_) / 1000.0;
  if (cancel_signal_ == 0) return step(core);
  if (!cancel_since_ms_) cancel_since_ms_ = core.clock().now_ms();
  if (const std::optional<int> code = cancel_step(core)) return code;
  // A unit that cannot be reached takes no cancel; the run ends anyway.
  if (core.clock().now_ms() - *cancel_since_ms_ < kCancelTimeoutMs) return std::nullopt;
  return cancelled("the cancel did not reach the unit within " + std::to_string(kCancelTimeoutMs / 1000) +
                   " s");
}

void HeadlessJob::request_cancel(int signal) {
  if (cancel_signal_ == 0) cancel_signal_ = signal;
}

std::optional<int> HeadlessJob::cancel_step(ServiceCore&) { return cancelled({}); }

int HeadlessJob::cancelled(std::string_view what) {
  std::string text = "cancelled by " + signal_name(cancel_signal_);
  if (!what.empty()) text += ": " + std::string(what);
  say(std::string(kErrorMark) + text);
  return cancel_signal_ == SIGINT ? kExitInterrupted : cancel_signal_ == SIGTERM ? kExitTerminated
                                                                                 : 128 + cancel_signal_;
}

void HeadlessJob::say(std::string_view text) {
  if (text.starts_with(kErrorMark)) record_.error = one_line(text.substr(kErrorMark.size()));
  const LogLevel level = text.starts_with(kErrorMark) ? LogLevel::kError : LogLevel::kInfo;
  print_log_line(out_, level, prefix_ + ": " + std::string(text));
}

bool HeadlessJob::connected(ServiceCore& core) {
  return core.link().gbServiceComOK && core.cycle().initialise_service_count > 0;
}

std::optional<int> HeadlessJob::wait_for_connection(ServiceCore& core, bool& connected_now) {
  connected_now = connected(core);
  if (versions_seen_at_start_ < 0) versions_seen_at_start_ = core.link().firmware_versions_read;
  if (connected_now) {
    read_identity(core);
    return std::nullopt;
  }
  // Waiting on would not change what the unit runs.
  if (const auto code = refuse_version(core, versions_seen_at_start_, "the unit reports", false, kJobNoDevice)) {
    record_.firmware_before = core.link().last_firmware_version;
    return code;
  }
  const std::int64_t now = core.clock().now_ms();
  if (!waiting_since_ms_) waiting_since_ms_ = now;
  if (now - *waiting_since_ms_ < kJobConnectTimeoutMs) return std::nullopt;
  say("error: no device answered within " + std::to_string(kJobConnectTimeoutMs / 1000) + " s");
  return kJobNoDevice;
}

std::optional<int> HeadlessJob::refuse_version(ServiceCore& core, int versions_before, std::string_view what,
                                               bool updatable, int code) {
  const LinkState& link = core.link();
  if (link.firmware_versions_read <= versions_before) return std::nullopt;
  const std::uint32_t version = link.last_firmware_version;
  const FirmwareVerdict verdict = classify_firmware_version(version);
  if (verdict == FirmwareVerdict::Accepted || (updatable && verdict == FirmwareVerdict::UpdateOnly))
    return std::nullopt;
  say("error: " + std::string(what) + " firmware " + version_words(version) + ", which this tool cannot " +
      (updatable ? "update" : "serve") + ": " + firmware_version_message(verdict, version));
  return code;
}

void HeadlessJob::read_identity(ServiceCore& core) {
  if (identity_read_ || !core.link().gbServiceComOK) return;
  identity_read_ = true;
  ParameterCommands& par = core.parameter_commands();
  std::int32_t value = 0;
  if (!par.PAR_Get(kSerialNumber, 1, value)) record_.serial_number = value;
  if (!par.PAR_Get(kDeviceType, 1, value)) record_.device_type = value;
  if (!par.PAR_Get(kHardwareVersion, 1, value) && value >= 0)
    record_.hardware_version = static_cast<std::uint32_t>(value);
  const std::string& unique_id = core.form().label(kUniqueIdLabel).text();
  if (unique_id != kNotRead) record_.unique_id = unique_id;
  if (!record_.firmware_before && core.link().firmware_versions_read > 0)
    record_.firmware_before = core.link().last_firmware_version;
}

void HeadlessJob::expect_restart(ServiceCore& core) {
  restart_connections_before_ = core.cycle().initialise_service_count;
  restart_versions_before_ = core.link().firmware_versions_read;
  restart_deadline_ms_ = core.clock().now_ms() + kRestartTimeoutMs;
}

std::optional<int> HeadlessJob::wait_for_restart(ServiceCore& core) {
  const LinkState& link = core.link();
  if (const auto code =
          refuse_version(core, restart_versions_before_, "the unit is back with", false, kJobDeviceNotBack)) {
    record_.firmware_after = link.last_firmware_version;
    return code;
  }
  if (core.cycle().initialise_service_count > restart_connections_before_ && link.gbServiceComOK) {
    const std::optional<std::uint32_t> version = query_firmware_version(core.transactions());
    if (!version) {
      core.transactions().CommError();
      say("error: the device did not report its firmware version");
      return kJobDeviceNotBack;
    }
    record_.firmware_after = *version;
    read_identity(core);
    say(format_text("firmware version %0.2f", *version / 100.0));
    if (expected_version_ && *version != *expected_version_) {
      say("error: the unit reports firmware " + version_text(*version) + ", expected " +
          version_text(*expected_version_));
      return kJobUnexpectedVersion;
    }
    return kJobSucceeded;
  }
  if (core.clock().now_ms() < restart_deadline_ms_) return std::nullopt;
  say("error: the device was not back in normal service within " + std::to_string(kRestartTimeoutMs / 1000) +
      " s");
  return kJobDeviceNotBack;
}

int HeadlessJob::finish(int exit_code) {
  record_.exit_code = exit_code;
  if (exit_code == kJobSucceeded) record_.error.clear();
  const bool json_to_stdout = result_json_ && *result_json_ == kStandardOutput;
  // With the record on standard output, that stays one JSON object a line.
  const std::string line = json_to_stdout ? record_.json() : record_.summary() + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  if (!result_json_ || json_to_stdout) return exit_code;
  const FileWriteResult written = write_file_atomically(*result_json_, record_.json());
  if (written.ok()) return exit_code;
  say("error: the record cannot be written to " + *result_json_ + ": " + written.reason());
  return exit_code == kJobSucceeded ? kJobFailed : exit_code;
}

std::unique_ptr<HeadlessJob> make_headless_job(const StartupOptions& options, std::string& error) {
  if (!options.procedure_option_errors.empty()) {
    error = options.procedure_option_errors.front();
    return nullptr;
  }
  if (options.result_json && *options.result_json != kStandardOutput) {
    // Found out before the unit is touched, not after the run.
    const OutsideFileError target = check_write_target(*options.result_json);
    if (target != OutsideFileError::kNone) {
      error = "--result-json " + *options.result_json + ": " + outside_file_reason(target);
      return nullptr;
    }
  }
  std::unique_ptr<HeadlessJob> job;
  if (options.update_firmware)
    job = std::make_unique<FirmwareUpdateJob>(*options.update_firmware);
  else if (options.lut_download)
    job = std::make_unique<LutDownloadJob>(*options.lut_download, options.lut_start);
  else if (options.auto_tune_channel)
    job = std::make_unique<AutoTuneJob>(*options.auto_tune_channel, options.tune_model, options.auto_tune_copy);
  else if (options.reset_device)
    job = std::make_unique<ResetDeviceJob>();
  if (job) {
    job->set_expected_version(options.expect_version);
    job->set_result_json(options.result_json);
  }
  return job;
}

}  // namespace qrm
