#include "app/headless.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/demo_simulator.h"
#include "app/headless_job.h"
#include "app/headless_watch.h"
#include "app/service_core.h"
#include "form/debug_log.h"
#include "platform/paths.h"
#include "platform/settings_store.h"

namespace qrm {

namespace {

// The exit status when the history log of --log-history cannot be opened.
constexpr int kHistoryLogFailed = 1;

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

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
                            HeadlessDebugPrinted& printed) {
  for (const ControlChange& change : changes) {
    const ControlState& s = change.state;
    if (s.kind == ControlKind::Window) {
      std::fprintf(out, "title: %s\n", one_line(s.text).c_str());
    } else if (s.name == "label_status") {
      std::fprintf(out, "status: %s\n", one_line(s.text).c_str());
    } else if (s.name == "panel_connect") {
      std::fprintf(out, "panel: %s\n", panel_colour_name(s.back).c_str());
    } else if (s.name == "textBox_debug") {
      // The time stamp goes after the text, so "debug: <text>" stays one
      // piece for whoever searches the output for it.
      const std::string stamp = debug_time_stamp(std::chrono::system_clock::now());
      auto first_new = s.lines.begin();
      if (change.lines_reset && !printed.last_line.empty()) {
        const auto last = std::find(s.lines.rbegin(), s.lines.rend(), printed.last_line);
        if (last != s.lines.rend()) first_new = last.base();
      }
      for (auto line = first_new; line != s.lines.end(); ++line)
        std::fprintf(out, "debug: %s [%s]\n", one_line(*line).c_str(), stamp.c_str());
      if (!s.lines.empty()) printed.last_line = s.lines.back();
    }
  }
  std::fflush(out);
}

void print_headless_message(const MessageBoxRequest& request, std::FILE* out) {
  std::fprintf(out, "message: %s: %s\n", one_line(request.title).c_str(), one_line(request.text).c_str());
  std::fflush(out);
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
  core.form().set_change_sink(
      [printed = HeadlessDebugPrinted{}](std::vector<ControlChange> changes) mutable {
        print_headless_changes(changes, stderr, printed);
      });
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
  // A one-shot run is stepped on the core's thread and ends the loop itself.
  std::string job_error;
  std::unique_ptr<HeadlessJob> job = make_headless_job(core.options(), job_error);
  if (core.options().log_history && !core.history_log_error().empty()) {
    // A lab that asked for a history log must not run for days without one.
    std::fprintf(stderr, "qrm-service: the history log %s cannot be opened: %s\n",
                 core.options().log_history->c_str(), core.history_log_error().c_str());
    exit_code = kHistoryLogFailed;
    core.loop().quit();
  } else if (!job_error.empty()) {
    std::fprintf(stderr, "error: %s\n", job_error.c_str());
    exit_code = kJobBadOptions;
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
  core.shutdown();

  // The waiter may still sit in sigwait if the loop ended on its own.
  if (!core.loop().quitting()) core.loop().quit();
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  demo.stop();
  return exit_code;
}

}  // namespace qrm
