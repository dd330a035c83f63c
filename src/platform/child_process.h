#pragma once
// A child process with its standard output and standard error read line by
// line: the demo starts the simulator with it, and tests start the tool and
// the simulator with it. Every wait is bounded; the destructor stops the child.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qrm {

class ChildProcess {
 public:
  enum class Output {
    Separate,       // standard output and standard error are read apart
    ErrorToOutput,  // standard error joins standard output, in order
  };

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program path. Environment entries ("NAME=value") replace
  // the parent's of the same name or are added. Returns false when the program
  // could not be started.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             Output output = Output::Separate);
  bool running();
  pid_t pid() const { return pid_; }

  // Waits until a line of the stream satisfies the predicate, at most
  // `timeout`, and returns it; nothing after the timeout or once the stream
  // has ended without a match. With `from`, the search starts at that line
  // and *from receives the position after the match, so waits can follow one
  // another. Lines stay in the log.
  using LinePredicate = std::function<bool(const std::string&)>;
  std::optional<std::string> wait_for_stdout(const LinePredicate& match, std::chrono::milliseconds timeout,
                                             std::size_t* from = nullptr);
  std::optional<std::string> wait_for_stderr(const LinePredicate& match, std::chrono::milliseconds timeout,
                                             std::size_t* from = nullptr);

  // Every line read so far.
  std::vector<std::string> stdout_lines() const;
  std::vector<std::string> stderr_lines() const;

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
    bool ended = false;
  };
  void read_lines(Stream& stream);
  std::optional<std::string> wait_for(Stream& stream, const LinePredicate& match,
                                      std::chrono::milliseconds timeout, std::size_t* from);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int status_ = -1;
  Stream out_, err_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace qrm
