#pragma once
// Headless mode: the same core loop on the main thread, no window. The status
// line, the window title, the link panel colour, debug output and message
// boxes go to standard error, one line each:
//
//   title: QRM Service Software           V 4.20
//   status: Connected
//   panel: lime
//   debug: Query Timeout!
//   message: Error: Read Configuration Error
//
// A Yes/No question takes the answer that changes nothing. SIGINT, SIGTERM
// and SIGHUP stop the loop and the core shuts down cleanly.

#include <cstdio>
#include <string>
#include <vector>

#include "form/form_model.h"

namespace qrm {

class ServiceCore;

// Runs until SIGINT, SIGTERM or SIGHUP. Returns the process exit code.
int run_headless(const std::vector<std::string>& args);

// The colour names the headless view prints for the link panel.
std::string panel_colour_name(Color color);

// Prints the changes that headless mode reports; used by run_headless and
// reusable by any view that wants the same log lines.
// What headless mode has printed of the debug output so far. When the bounded
// debug box drops its oldest lines, the model republishes the lines it keeps;
// only those after the last one printed are new.
struct HeadlessDebugPrinted {
  std::string last_line;
};

void print_headless_changes(const std::vector<ControlChange>& changes, std::FILE* out,
                            HeadlessDebugPrinted& printed);
void print_headless_message(const MessageBoxRequest& request, std::FILE* out);

}  // namespace qrm
