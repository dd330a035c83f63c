#pragma once
// Runs the real qrm-sim for a test: starts it with the given arguments,
// waits (bounded) for its "ready" line, remembers the pseudo-terminal path it
// prints, collects every line it writes (the frame trace with --trace), and
// stops it when the object goes away.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace qrm::test {

class SimProcess {
 public:
  // Starts QRM_SIM_BINARY with `args`. ok() tells whether "ready" came
  // within `ready_timeout`.
  explicit SimProcess(std::vector<std::string> args,
                      std::chrono::milliseconds ready_timeout = std::chrono::seconds(10));

  bool ok() const { return ready_; }
  pid_t pid() const { return process_.pid(); }
  // The pseudo-terminal's path (with --pty), else empty.
  const std::string& pty_path() const { return pty_path_; }

  // Every line written to standard output or error so far.
  std::vector<std::string> lines() const { return process_.stdout_lines(); }
  // Waits until a line satisfies `match`; false after `timeout`.
  bool wait_for_line(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout);
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout);

  // Stops the simulator (SIGTERM, then SIGKILL after two seconds); returns
  // its exit status as waitpid gives it.
  int stop() { return process_.stop(std::chrono::seconds(2)); }

 private:
  ChildProcess process_;
  bool ready_ = false;
  std::string pty_path_;
};

}  // namespace qrm::test
