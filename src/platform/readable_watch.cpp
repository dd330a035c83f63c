/*
 * Runs one thread that alternates between two waits: on armed_changed_ until it is armed, then in
 * poll() on the duplicated descriptor and the stop pipe. mutex_ guards armed_ and stopping_, which
 * the owner sets and the thread checks; the pipe ends a poll() that the condition variable cannot
 * reach.
 */
#include "platform/readable_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qrm {

ReadableWatch::ReadableWatch(int fd, std::function<void()> on_readable)
    : on_readable_(std::move(on_readable)) {
  if (fd < 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return;
  thread_ = std::thread([this] { run(); });
}

ReadableWatch::~ReadableWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  armed_changed_.notify_all();
  if (stop_pipe_[1] >= 0) {
    const char wake = 1;
    (void)!::write(stop_pipe_[1], &wake, 1);
  }
  // The join comes before the closing, since the thread may use these descriptors until it
  // returns.
  if (thread_.joinable()) thread_.join();
  for (int fd : {fd_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) ::close(fd);
}

void ReadableWatch::rearm() {
  {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  armed_changed_.notify_all();
}

void ReadableWatch::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      armed_changed_.wait(lock, [this] { return armed_ || stopping_; });
      if (stopping_) return;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Cleared before the callback, so that a rearm() made during it is kept.
      armed_ = false;
    }
    // A hang-up or an error counts as input too: the owner's read finds out.
    on_readable_();
  }
}

}  // namespace qrm
