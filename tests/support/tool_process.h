#pragma once
// Runs the real qrm-service as a child process for end-to-end tests and reads
// its standard error line by line (headless mode reports the title, the
// status line, the link panel and the debug output there). Every wait is
// bounded; the destructor stops the child (SIGTERM, then SIGKILL).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/test_env.h"

namespace qrm::test {

class ToolProcess {
 public:
  using LinePredicate = std::function<bool(const std::string&)>;

  // Starts the binary with the arguments (the program path is added as the
  // first one) and extra environment entries ("NAME=value"). Unless `env`
  // names XDG_CONFIG_HOME, the tool gets fresh XDG folders of its own (home()),
  // so no remembered setting reaches it.
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             const std::string& binary = QRM_SERVICE_BINARY);
  // Waits until a line from the given index on matches; returns it, or
  // nothing after the timeout or when the child ended. *from (if given)
  // receives the position after the match, so waits can follow one another.
  std::optional<std::string> wait_for_line(const LinePredicate& match, std::chrono::milliseconds timeout,
                                           std::size_t* from = nullptr);
  std::optional<std::string> wait_for_text(const std::string& text, std::chrono::milliseconds timeout,
                                           std::size_t* from = nullptr);
  // The lines as the events they report, the level in front taken off
  // ("[info] status: Connected" is "status: Connected"); the waits and
  // counts match these.
  // Waits until `count` lines hold `text`, within one deadline for all.
  bool wait_for_text_count(const std::string& text, std::size_t count, std::chrono::milliseconds timeout);
  std::vector<std::string> lines() const;
  // True when a printed line so far holds `text`.
  bool has_line(const std::string& text) const;
  // The lines as printed, the level included.
  std::vector<std::string> raw_lines() const { return process_.stderr_lines(); }
  // What the tool wrote to standard output (the procedure runs' summary).
  std::vector<std::string> stdout_lines() const { return process_.stdout_lines(); }
  // Sends a signal, as a terminal's Ctrl-C or a service manager would.
  void send_signal(int signal) const;
  std::size_t count(const LinePredicate& match) const;
  std::size_t count_text(const std::string& text) const;
  // SIGTERM, then SIGKILL after the grace period; returns the exit code, or
  // -1 when it had to be killed, ended by a signal or was not running.
  int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  bool running() const { return process_.pid() > 0; }
  // Waits until the tool ends by itself and returns its exit code (-1 when a
  // signal ended it); nothing when it still runs after the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  pid_t pid() const { return process_.pid(); }

  // The temporary folder whose XDG folders the tool was given.
  const TestHome& home() const { return home_; }

 private:
  TestHome home_;
  ChildProcess process_;
};

// A printed line without its level ("[info] ", and the journal's "<6>").
std::string event_text(const std::string& line);

// A line equal to "status: <text>" and its kin, as headless mode prints them.
inline bool is_status(const std::string& line, const std::string& text) { return line == "status: " + text; }

}  // namespace qrm::test
