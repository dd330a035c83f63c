#include "app/headless.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/demo_simulator.h"
#include "app/headless_job.h"
#include "app/headless_watch.h"
#include "app/log_line.h"
#include "app/service_core.h"
#include "form/debug_log.h"
#include "platform/paths.h"
#include "platform/service_manager.h"
#include "platform/settings_store.h"

namespace qrm {

namespace {

// The exit status when the history log of --log-history cannot be opened.
constexpr int kHistoryLogFailed = 1;
// The exit status when the recorder log of --log-recorder lost lines.
constexpr int kRecorderLogFailed = 1;

constexpr std::string_view kConnectedStatus = "Connected";
constexpr std::string_view kWatchHint = "hint: --watch prints the device's values once a second";
// How often the service manager hears from a service.
constexpr int kServiceReportPeriodMs = 200;
// How often a status line held back by the collapse is looked at.
constexpr int kStatusIdlePeriodMs = 500;

LogLevel message_level(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return LogLevel::kError;
    case MessageIcon::Warning:
      return LogLevel::kWarning;
    default:
      return LogLevel::kNotice;
  }
}

}  // namespace

void ServiceManagerReport::step(std::uint64_t cycle_ticks, bool link_up, std::int64_t now_ms) {
  // Ready once the link is up or the first connection attempt was made: a
  // unit ordered after this one then finds the tool running, with or
  // without its device.
  if (!ready_ && (cycle_ticks > 0 || link_up)) {
    (void)notify_service_manager("READY=1");
    ready_ = true;
  }
  // Fed only while the service cycle ticks, so a cycle that hangs gets the
  // service restarted; three feeds a period leave room for a slow tick.
  if (watchdog_ms_ <= 0 || cycle_ticks == fed_at_tick_) return;
  if (fed_at_ms_ && now_ms - *fed_at_ms_ < watchdog_ms_ / 3) return;
  (void)notify_service_manager("WATCHDOG=1");
  fed_at_ms_ = now_ms;
  fed_at_tick_ = cycle_ticks;
}

std::string panel_colour_name(Color color) {
  struct Named {
    Color color;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {colors::kRed, "red"},         {colors::kLime, "lime"},    {colors::kGreen, "green"},
      {colors::kOrange, "orange"},   {colors::kBlack, "black"},  {colors::kYellow, "yellow"},
      {colors::kControl, "control"}, {colors::kWindow, "white"},
  };
  for (const Named& n : kNames)
    if (n.color == color) return n.name;
  return "rgb(" + std::to_string(color.r) + "," + std::to_string(color.g) + "," + std::to_string(color.b) +
         ")";
}

void print_headless_changes(const std::vector<ControlChange>& changes, std::FILE* out,
                            HeadlessPrinted& printed) {
  for (const ControlChange& change : changes) {
    const ControlState& s = change.state;
    if (s.kind == ControlKind::Window) {
      print_log_line(out, LogLevel::kInfo, "title: " + s.text);
    } else if (s.name == "label_status") {
      for (const std::string& line : printed.status.add(s.text)) {
        print_log_line(out, LogLevel::kInfo, "status: " + line);
        if (printed.watch_hint && line == kConnectedStatus) {
          printed.watch_hint = false;
          print_log_line(out, LogLevel::kInfo, kWatchHint);
        }
      }
    } else if (s.name == "panel_connect") {
      if (printed.verbose) print_log_line(out, LogLevel::kDebug, "panel: " + panel_colour_name(s.back));
    } else if (s.name == "textBox_debug") {
      // The time stamp goes after the text, so "debug: <text>" stays one
      // piece for whoever searches the output for it.
      const std::string stamp = debug_time_stamp(std::chrono::system_clock::now());
      auto first_new = s.lines.begin();
      if (change.lines_reset && !printed.last_debug_line.empty()) {
        const auto last = std::find(s.lines.rbegin(), s.lines.rend(), printed.last_debug_line);
        if (last != s.lines.rend()) first_new = last.base();
      }
      for (auto line = first_new; line != s.lines.end(); ++line)
        print_log_line(out, LogLevel::kDebug, "debug: " + *line + " [" + stamp + "]");
      if (!s.lines.empty()) printed.last_debug_line = s.lines.back();
    }
  }
}

void print_headless_idle(std::FILE* out, HeadlessPrinted& printed) {
  for (const std::string& line : printed.status.idle()) print_log_line(out, LogLevel::kInfo, "status: " + line);
}

void print_headless_message(const MessageBoxRequest& request, std::FILE* out) {
  print_log_line(out, message_level(request.icon), "message: " + request.title + ": " + request.text);
}

int run_headless(const std::vector<std::string>& args) {
  // Signals are taken by one thread with sigwait, which then asks the loop to
  // stop; no work happens in a signal handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);  // the terminal closed
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A peer that closes a socket must not kill the process.
  signal(SIGPIPE, SIG_IGN);

  // The demo's simulator is started before the core, so the core's option
  // scan sees the address to connect to like any other "/IP".
  std::vector<std::string> effective = args;
  DemoSimulator demo;
  if (!start_demo_if_asked(effective, demo)) return 1;

  // main() has refused a bad instance name already.
  std::string instance_error;
  SettingsStore settings(settings_file_path(instance_from_args(args, instance_error)));
  ServiceCore core;
  core.use_settings(settings);
  HeadlessPrinted printed;
  printed.verbose = std::find(effective.begin(), effective.end(), "--verbose") != effective.end();
  core.form().set_change_sink(
      [&printed](std::vector<ControlChange> changes) { print_headless_changes(changes, stderr, printed); });
  core.form().set_message_handler([](const MessageBoxRequest& request) {
    print_headless_message(request, stderr);
    return default_answer(request.buttons);
  });

  std::thread signal_waiter([&core, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    core.loop().quit();
  });

  int exit_code = 0;
  core.start(effective);
  HeadlessWatch watch(core.form());
  if (core.options().watch) {
    core.loop().add_timer("watch", kWatchPeriodMs, [&watch] { watch.print(stderr); }).start();
  }
  core.loop().add_timer("status_idle", kStatusIdlePeriodMs, [&printed] {
    print_headless_idle(stderr, printed);
  }).start();
  ServiceManagerReport report(service_watchdog_usec() / 1000);
  core.loop().add_timer("service_manager", kServiceReportPeriodMs, [&core, &report] {
    report.step(core.cycle().ticks, core.link().gbServiceComOK, core.clock().now_ms());
  }).start();
  // A one-shot run is stepped on the core's thread and ends the loop itself.
  std::string job_error;
  std::unique_ptr<HeadlessJob> job = make_headless_job(core.options(), job_error);
  // Somebody who started the tool to look at a device may not know of --watch;
  // a procedure run prints its own progress.
  printed.watch_hint = !core.options().watch && !job;
  if (!core.options().option_errors.empty()) {
    // Headless runs are scripted: a mistyped option must stop the script,
    // not run it without what it asked for.
    for (const std::string& error : core.options().option_errors)
      print_log_line(stderr, LogLevel::kError, "qrm-service: " + error);
    exit_code = kJobBadOptions;
    core.loop().quit();
  } else if (core.options().log_history && !core.history_log_error().empty()) {
    // A lab that asked for a history log must not run for days without one.
    print_log_line(stderr, LogLevel::kError,
                   "qrm-service: the history log " + *core.options().log_history +
                       " cannot be opened: " + core.history_log_error());
    exit_code = kHistoryLogFailed;
    core.loop().quit();
  } else if (!job_error.empty()) {
    print_log_line(stderr, LogLevel::kError, "error: " + job_error);
    exit_code = kJobBadOptions;
    core.loop().quit();
  } else if (const std::optional<int> refused = job ? job->prepare(core) : std::nullopt) {
    exit_code = *refused;
    core.loop().quit();
  } else if (job) {
    // Stopped by a signal before it finished, the run has failed.
    exit_code = kJobFailed;
    core.loop()
        .add_timer("headless_job", kJobStepPeriodMs,
                   [&core, &job, &exit_code] {
                     if (core.loop().quitting()) return;
                     if (const std::optional<int> code = job->step(core)) {
                       exit_code = *code;
                       core.loop().quit();
                     }
                   })
        .start();
  }
  core.loop().run();
  (void)notify_service_manager("STOPPING=1");
  core.shutdown();
  if (const std::string& failure = core.dso().logger().write_failure(); !failure.empty()) {
    // Days of recording that did not reach the disk must not end as a
    // success; the reason goes out once, here.
    print_log_line(stderr, LogLevel::kError, "qrm-service: " + failure);
    if (exit_code == 0) exit_code = kRecorderLogFailed;
  }

  // The waiter may still sit in sigwait if the loop ended on its own.
  if (!core.loop().quitting()) core.loop().quit();
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  demo.stop();
  return exit_code;
}

}  // namespace qrm
