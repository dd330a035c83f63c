#pragma once
// Tells its owner when a socket has input, from a thread of its own that
// sleeps in poll(). It calls back once and then waits to be re-armed, so a
// loop that reads on another thread gets one wake-up per batch of input and
// never a stream of them. The watched descriptor is duplicated, so the owner
// may close its own at any time; the watch's copy goes when the watch goes.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qrm {

class ReadableWatch {
 public:
  // on_readable runs on the watch's thread; it must only hand work over
  // (post it to a loop), never read the socket itself.
  ReadableWatch(int fd, std::function<void()> on_readable);
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Watch again after the owner has taken the input.
  void rearm();

 private:
  void run();

  int fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::function<void()> on_readable_;
  std::mutex mutex_;
  std::condition_variable armed_changed_;
  bool armed_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qrm
