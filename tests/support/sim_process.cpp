#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qrm::test {

SimProcess::SimProcess(std::vector<std::string> args, std::chrono::milliseconds ready_timeout) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_storage;
  argv_storage.push_back(QRM_SIM_BINARY);
  for (auto& a : args) argv_storage.push_back(std::move(a));
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  out_fd_ = fds[0];
  reader_ = std::thread([this] { reader(); });
  ready_ = wait_for_line([](const std::string& l) { return l == "ready"; }, ready_timeout);
  if (!ready_) {
    // Say why (an address another run still listens on, a bad option), or
    // the failing test shows only that the simulator was not ready.
    for (const std::string& l : lines()) std::fprintf(stderr, "%s\n", l.c_str());
  }
  if (ready_) {
    std::lock_guard lock(mutex_);
    for (const std::string& l : lines_) {
      if (l == "ready") break;
      if (l.rfind("/dev/", 0) == 0) pty_path_ = l;
    }
  }
}

SimProcess::~SimProcess() { stop(); }

void SimProcess::reader() {
  std::string partial;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        lines_.push_back(partial);
        partial.clear();
      } else {
        partial.push_back(buf[i]);
      }
    }
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  if (!partial.empty()) lines_.push_back(partial);
  eof_ = true;
  changed_.notify_all();
}

std::vector<std::string> SimProcess::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool SimProcess::wait_for_line(const std::function<bool(const std::string&)>& match,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::size_t checked = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; checked < lines_.size(); ++checked)
      if (match(lines_[checked])) return true;
    if (eof_) return false;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (; checked < lines_.size(); ++checked)
        if (match(lines_[checked])) return true;
      return false;
    }
  }
}

bool SimProcess::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  return wait_for_line([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeout);
}

int SimProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool done = false;
    for (int i = 0; i < 200 && !done; ++i) {  // up to two seconds
      if (::waitpid(pid_, &status, WNOHANG) == pid_) done = true;
      else ::usleep(10000);
    }
    if (!done) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    status_ = status;
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (out_fd_ >= 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
  return status_;
}

}  // namespace qrm::test
