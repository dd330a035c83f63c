#pragma once
// A child process with its standard output and standard error read line by
// line: the demo starts the simulator with it, and tests start the tool and
// the simulator with it. Every wait is bounded; the destructor stops the child.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qrm {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program path. Extra environment entries ("NAME=value") are
  // added to the parent's. Returns false when the program could not be started.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});
  bool running();
  pid_t pid() const { return pid_; }

  // Waits until a line of standard output (or error) satisfies the predicate,
  // at most `timeout`. Lines seen while waiting stay in the log.
  using LinePredicate = std::function<bool(const std::string&)>;
  std::optional<std::string> wait_for_stdout(const LinePredicate& match, std::chrono::milliseconds timeout);
  std::optional<std::string> wait_for_stderr(const LinePredicate& match, std::chrono::milliseconds timeout);

  // Every line read so far.
  std::vector<std::string> stdout_lines();
  std::vector<std::string> stderr_lines();

  // Writes to the child's standard input.
  bool write_stdin(const std::string& text);

  // SIGTERM, then SIGKILL if the child has not ended within `grace`.
  // Returns the exit status as waitpid gives it, or -1.
  int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  struct Stream {
    int fd = -1;
    std::thread reader;
    std::vector<std::string> lines;
  };
  void read_lines(Stream& stream);
  std::optional<std::string> wait_for(Stream& stream, const LinePredicate& match, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int status_ = -1;
  Stream out_, err_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace qrm
