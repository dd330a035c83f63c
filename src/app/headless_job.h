#pragma once
// One-shot runs of headless mode: a job drives the core the way a user would
// (fields, clicks, the request flags), watches the form model, prints its
// progress on standard error and ends the run with an exit code. Headless
// mode steps the job on a timer of the core's loop, so the job runs on the
// core's thread between ticks and never inside one: a message to the device
// is never cut in half by a job, nor by a stop signal, which reaches the job
// the same way.
//
// A job lives apart from the procedure it drives: the procedure knows
// nothing of jobs, and a new one-shot run is a new HeadlessJob plus one line
// in make_headless_job().
//
// Each run keeps a record (app/run_record.h): the unit it met, what the
// procedure found, how it ended. It goes to standard output as one summary
// line and, with --result-json, as one JSON object.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/run_record.h"

namespace qrm {

class ServiceCore;
struct StartupOptions;

// Exit codes of a one-shot run.
inline constexpr int kJobSucceeded = 0;
inline constexpr int kJobFailed = 1;
inline constexpr int kJobBadOptions = 2;
inline constexpr int kJobNoDevice = 3;
// The unit did not come back in normal service after a restart.
inline constexpr int kJobDeviceNotBack = 4;
// The unit came back with another firmware version than --expect-version.
inline constexpr int kJobUnexpectedVersion = 5;

// How often a job is stepped, and how long it waits for the device.
inline constexpr int kJobStepPeriodMs = 20;
inline constexpr std::int64_t kJobConnectTimeoutMs = 30000;
// How long a restarted unit may take to be back.
inline constexpr std::int64_t kRestartTimeoutMs = 30000;
// How long the cancel of a stopped run may take to reach the unit.
inline constexpr std::int64_t kCancelTimeoutMs = 10000;

class HeadlessJob {
 public:
  HeadlessJob(std::string prefix, std::string procedure, std::FILE* out = stderr);
  virtual ~HeadlessJob() = default;

  // Called once after the core has started and before its loop runs, so
  // before the link is opened: a job reads and checks its file here, and a
  // file that cannot work ends the run at once, with or without a device.
  virtual std::optional<int> prepare(ServiceCore&) { return std::nullopt; }
  // Called on every step timer tick; returns the exit code once the job is
  // done. After a stop signal it carries out the job's cancel instead.
  std::optional<int> advance(ServiceCore& core);
  // A stop signal arrived (SIGINT, SIGTERM, SIGHUP).
  void request_cancel(int signal);
  // Called at once on the thread that took the signal, while a tick may be
  // under way: only what is thread-safe may be touched.
  virtual void on_signal_thread(ServiceCore&) {}

  // --expect-version and --result-json.
  void set_expected_version(std::optional<std::uint32_t> version) { expected_version_ = version; }
  void set_result_json(std::optional<std::string> path) { result_json_ = std::move(path); }

  // The run has ended with `exit_code`: the summary line on standard output
  // and the record to --result-json. Returns the exit code, which becomes a
  // failure when the record asked for cannot be written.
  int finish(int exit_code);

 protected:
  virtual std::optional<int> step(ServiceCore& core) = 0;
  // Leaves the unit in a known state after a stop signal; nothing while the
  // cancel is still on its way. The default has nothing to undo.
  virtual std::optional<int> cancel_step(ServiceCore& core);

  // One line "<prefix>: <text>" on the job's output. A line "error: ..." is
  // also the error of the run's record.
  void say(std::string_view text);
  // True once the core is in normal service mode.
  static bool connected(ServiceCore& core);
  // Waits for the connection; kJobNoDevice once the time is up, or at once
  // when the unit reports a firmware version this tool cannot serve. Reads
  // the unit's identity for the record once connected.
  std::optional<int> wait_for_connection(ServiceCore& core, bool& connected_now);
  // When a version check since `versions_before` read a version this tool
  // cannot serve (update-only mode counts as one it can, when `updatable`):
  // says so at once, "<what> firmware V 5.00, which ...", and gives `code`.
  std::optional<int> refuse_version(ServiceCore& core, int versions_before, std::string_view what, bool updatable,
                                    int code);
  // The serial number, type, versions and unique id of the unit in service.
  void read_identity(ServiceCore& core);
  // The exit code of a stop by the signal that came, with its error.
  int cancelled(std::string_view what);
  bool cancel_requested() const { return cancel_signal_ != 0; }

  // A restart (reset, new firmware) has been asked for: wait_for_restart then
  // waits for the unit to be back in normal service, reports its version and
  // checks it against --expect-version.
  void expect_restart(ServiceCore& core);
  std::optional<int> wait_for_restart(ServiceCore& core);

  RunRecord record_;

 private:
  std::string prefix_;
  std::FILE* out_;
  std::optional<std::int64_t> waiting_since_ms_;
  std::optional<std::int64_t> started_ms_;
  int versions_seen_at_start_ = -1;
  int cancel_signal_ = 0;
  std::optional<std::int64_t> cancel_since_ms_;
  std::optional<std::uint32_t> expected_version_;
  std::optional<std::string> result_json_;
  int restart_connections_before_ = 0;
  int restart_versions_before_ = 0;
  std::int64_t restart_deadline_ms_ = 0;
  bool identity_read_ = false;
};

// The job the options ask for, or nothing. `error` is set (and nothing
// returned) when the options are wrong.
std::unique_ptr<HeadlessJob> make_headless_job(const StartupOptions& options, std::string& error);

}  // namespace qrm
