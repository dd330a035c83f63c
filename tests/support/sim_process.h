#pragma once
// Runs the real qrm-sim for a test: starts it with the given arguments,
// waits (bounded) for its "ready" line, remembers the pseudo-terminal path it
// prints, collects every line it writes (the frame trace with --trace) on a
// reader thread, and kills it when the object goes away.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrm::test {

class SimProcess {
 public:
  // Starts QRM_SIM_BINARY with `args`. ok() tells whether "ready" came
  // within `ready_timeout`.
  explicit SimProcess(std::vector<std::string> args,
                      std::chrono::milliseconds ready_timeout = std::chrono::seconds(10));
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ok() const { return ready_; }
  pid_t pid() const { return pid_; }
  // The pseudo-terminal's path (with --pty), else empty.
  const std::string& pty_path() const { return pty_path_; }

  // Every line written to standard output or error so far.
  std::vector<std::string> lines() const;
  // Waits until a line satisfies `match`; false after `timeout`.
  bool wait_for_line(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) const;
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const;

  // Stops the simulator (SIGTERM, then SIGKILL after two seconds); returns
  // its exit status as waitpid gives it.
  int stop();

 private:
  void reader();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool ready_ = false;
  std::string pty_path_;
  std::thread reader_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool eof_ = false;
  int status_ = -1;
};

}  // namespace qrm::test
