#pragma once
// One-shot runs of headless mode: a job drives the core the way a user would
// (fields, clicks, the request flags), watches the form model, prints its
// progress on standard error and ends the run with an exit code. Headless
// mode steps the job on a timer of the core's loop, so the job runs on the
// core's thread between ticks and never inside one.
//
// A job lives apart from the procedure it drives: the procedure knows
// nothing of jobs, and a new one-shot run is a new HeadlessJob plus one line
// in make_headless_job().

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrm {

class ServiceCore;
struct StartupOptions;

// Exit codes of a one-shot run.
inline constexpr int kJobSucceeded = 0;
inline constexpr int kJobFailed = 1;
inline constexpr int kJobBadOptions = 2;
inline constexpr int kJobNoDevice = 3;

// How often a job is stepped, and how long it waits for the device.
inline constexpr int kJobStepPeriodMs = 20;
inline constexpr std::int64_t kJobConnectTimeoutMs = 30000;

class HeadlessJob {
 public:
  explicit HeadlessJob(std::string prefix, std::FILE* out = stderr) : prefix_(std::move(prefix)), out_(out) {}
  virtual ~HeadlessJob() = default;

  // Called once after the core has started and before its loop runs, so
  // before the link is opened: a job reads and checks its file here, and a
  // file that cannot work ends the run at once, with or without a device.
  virtual std::optional<int> prepare(ServiceCore&) { return std::nullopt; }
  // Called on every step timer tick; returns the exit code once the job is done.
  virtual std::optional<int> step(ServiceCore& core) = 0;

 protected:
  // One line "<prefix>: <text>" on the job's output.
  void say(std::string_view text) const;
  // True once the core is in normal service mode.
  static bool connected(ServiceCore& core);
  // Waits for the connection; kJobNoDevice once the time is up.
  std::optional<int> wait_for_connection(ServiceCore& core, bool& connected_now);

 private:
  std::string prefix_;
  std::FILE* out_;
  std::optional<std::int64_t> waiting_since_ms_;
};

// The job the options ask for, or nothing. `error` is set (and nothing
// returned) when the options are wrong.
std::unique_ptr<HeadlessJob> make_headless_job(const StartupOptions& options, std::string& error);

}  // namespace qrm
