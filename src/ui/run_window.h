#pragma once
// The window path of qrm-service: the Qt application on the main thread, the
// core on a thread of its own, and with --demo a simulator started on a free
// loopback address and stopped when the window closes.

#include <string>
#include <vector>

namespace qrm {

// Returns the process exit code. Without a display it says so and names
// --headless. `args` is the command line as main() settled it (an options
// file's lines included); argc and argv go to the toolkit.
int run_window(int argc, char** argv, std::vector<std::string> args);

// True when a Qt platform can be expected to open a window here.
bool display_available();

}  // namespace qrm
