/*
 * Starts a program with pipes on its three standard streams and collects its output as lines.
 * start() spawns the child and one reader thread per output stream; read_lines appends to the
 * stream's log under mutex_ and signals changed_, on which wait_for sleeps. running() and stop()
 * both reap the child and keep its status in status_. Even after running() has reaped it, stop()
 * is still needed to join the readers and close the descriptors.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace qrm {

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         Output output) {
  if (pid_ > 0 || argv.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    // The log of an earlier run stays readable until this point. No reader is active yet, but
    // other threads may be looking at the lines.
    for (Stream* stream : {&out_, &err_}) {
      stream->lines.clear();
      stream->ended = false;
    }
  }
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the parent's ends out of the child; holding the write end of its own
  // input, it would never see end of file. The dup2 actions below produce copies without that
  // flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  // With ErrorToOutput the error pipe is still made, but the child gets no copy of it, so its
  // reader meets end of file and err_ ends with no lines.
  posix_spawn_file_actions_adddup2(&actions, output == Output::ErrorToOutput ? out_pipe[1] : err_pipe[1],
                                   STDERR_FILENO);

  // The child must not inherit blocked signals (headless mode blocks SIGTERM
  // for its signal thread), or it could not be stopped.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so these return to their default action; otherwise
  // the SIGTERM from stop() might have no effect.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) env_strings.emplace_back(*e);
  for (const std::string& entry : env) {
    // The first entry of a name is the one a program sees, so a replaced
    // name must go, not just be added again.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env_strings.push_back(entry);
  }
  std::vector<char*> envp;
  // These pointers lead into env_strings, which must not change from here until the spawn.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
  const int rc = posix_spawn(&pid, cargs[0], &actions, &attr, cargs.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop the child's ends: while it held a write end, the readers would not see
  // end of file when the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in_pipe[1];
  out_.fd = out_pipe[0];
  err_.fd = err_pipe[0];
  // The descriptors are stored before the threads start, since read_lines uses them at once.
  out_.reader = std::thread([this] { read_lines(out_); });
  err_.reader = std::thread([this] { read_lines(err_); });
  return true;
}

// Text after the last newline waits in `partial` for the next read: chunks "ab\ncd" and "e\n" give
// the lines "ab" and "cde".
void ChildProcess::read_lines(Stream& stream) {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(stream.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::lock_guard lock(mutex_);
      stream.lines.push_back(partial.substr(start, nl - start));
      changed_.notify_all();
    }
    partial.erase(0, start);
  }
  std::lock_guard lock(mutex_);
  // Output that ends without a newline still counts as a line. It is added under the same lock as
  // `ended`, so a waiter cannot see the end and miss it.
  if (!partial.empty()) stream.lines.push_back(partial);
  stream.ended = true;
  changed_.notify_all();
}

// Reaps the child if it has exited. Clearing pid_ afterwards matters because the system may give
// the number to another process, which stop() would then signal.
bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = status;
    pid_ = -1;
    return false;
  }
  return r == 0;
}

std::optional<std::string> ChildProcess::wait_for(Stream& stream, const LinePredicate& match,
                                                  std::chrono::milliseconds timeout, std::size_t* from) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t next = from ? *from : 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Lines already in the log are checked before the end and the deadline, so a zero timeout
    // still searches them. The predicate runs with mutex_ held and must not call back into this
    // object's line or wait methods.
    for (; next < stream.lines.size(); ++next) {
      if (match(stream.lines[next])) {
        // A match at index 2 sets *from to 3; without a match it keeps its value, so a repeated
        // wait searches the same lines again.
        if (from) *from = next + 1;
        return stream.lines[next];
      }
    }
    if (stream.ended || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // An early or spurious wake-up does no harm, as the loop checks the lines and the deadline
    // again.
    changed_.wait_until(lock, deadline);
  }
}

std::optional<std::string> ChildProcess::wait_for_stdout(const LinePredicate& match,
                                                         std::chrono::milliseconds timeout,
                                                         std::size_t* from) {
  return wait_for(out_, match, timeout, from);
}

std::optional<std::string> ChildProcess::wait_for_stderr(const LinePredicate& match,
                                                         std::chrono::milliseconds timeout,
                                                         std::size_t* from) {
  return wait_for(err_, match, timeout, from);
}

std::vector<std::string> ChildProcess::stdout_lines() const {
  std::lock_guard lock(mutex_);
  return out_.lines;
}

std::vector<std::string> ChildProcess::stderr_lines() const {
  std::lock_guard lock(mutex_);
  return err_.lines;
}

bool ChildProcess::write_stdin(const std::string& text) {
  if (stdin_fd_ < 0) return false;
  std::size_t done = 0;
  // A pipe may take only part of the text, so the rest is offered again; the call blocks while the
  // pipe is full.
  while (done < text.size()) {
    const ssize_t n = write(stdin_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      // A negative result means there is no such child left to wait for, so waiting out the grace
      // time would gain nothing.
      if (r == pid_ || r < 0) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this wait needs no deadline; it also collects
        // the status.
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(5000);
    }
    status_ = status;
    pid_ = -1;
  }
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
  for (Stream* s : {&out_, &err_}) {
    // Joins before closing: a descriptor closed under a reader could be reused for another file,
    // which the thread would then read.
    if (s->reader.joinable()) s->reader.join();
    if (s->fd >= 0) {
      close(s->fd);
      s->fd = -1;
    }
  }
  return status_;
}

}  // namespace qrm
