#pragma once
// Headless mode: the same core loop on the main thread, no window. Events go
// to standard error, one line each with the level in front (see log_line.h),
// in a form that suits a terminal, a log file and the journal alike:
//
//   [info] title: QRM Service Software           V 4.20
//   [info] status: Connected
//   [info] hint: --watch prints the device's values once a second
//   [debug] debug: Query Timeout! [14:02:05.123]
//   [error] message: Error: Read Configuration Error
//
// The link panel's colour ("[debug] panel: lime") only with --verbose: it
// repeats what the status says. A status line that a retry loop repeats is
// printed twice and then counted (see repeat_collapse.h).
//
// A Yes/No question takes the answer that changes nothing. SIGINT, SIGTERM
// and SIGHUP stop the loop and the core shuts down cleanly.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/repeat_collapse.h"
#include "form/form_model.h"

namespace qrm {

class ServiceCore;

// What a headless tool run as a service (systemd, Type=notify) tells its
// manager: READY=1 once, WATCHDOG=1 while the service cycle ticks.
class ServiceManagerReport {
 public:
  explicit ServiceManagerReport(std::int64_t watchdog_ms) : watchdog_ms_(watchdog_ms) {}
  void step(std::uint64_t cycle_ticks, bool link_up, std::int64_t now_ms);
  bool ready() const { return ready_; }

 private:
  std::int64_t watchdog_ms_;
  bool ready_ = false;
  std::uint64_t fed_at_tick_ = 0;
  std::optional<std::int64_t> fed_at_ms_;
};

// Runs until SIGINT, SIGTERM or SIGHUP. Returns the process exit code.
int run_headless(const std::vector<std::string>& args);

// The colour names the headless view prints for the link panel.
std::string panel_colour_name(Color color);

// What headless mode has printed so far, and how it prints.
struct HeadlessPrinted {
  // When the bounded debug box drops its oldest lines, the model republishes
  // the lines it keeps; only those after the last one printed are new.
  std::string last_debug_line;
  RepeatCollapse status;
  bool verbose = false;     // --verbose: the panel colour lines too
  bool watch_hint = false;  // one hint naming --watch after the first "Connected"
};

// Prints the changes that headless mode reports; used by run_headless and
// reusable by any view that wants the same log lines.
void print_headless_changes(const std::vector<ControlChange>& changes, std::FILE* out,
                            HeadlessPrinted& printed);
// Called now and then: prints a status line held back by the collapse once
// nothing new came.
void print_headless_idle(std::FILE* out, HeadlessPrinted& printed);
void print_headless_message(const MessageBoxRequest& request, std::FILE* out);

}  // namespace qrm
