#include "platform/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <chrono>
#include <thread>

namespace qrm {

namespace {

constexpr int kDefaultReceiveTimeoutMs = 3000;

class PosixTcpClient final : public TcpClient {
 public:
  ~PosixTcpClient() override { close(); }

  bool start_connect(const std::string& host, std::uint16_t port) override {
    close();
    last_error_ = 0;
    candidates_.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
      last_error_ = kHostNotResolved;
      return false;
    }
    // A name may stand for several addresses ("localhost" is often ::1 before
    // 127.0.0.1); each is tried in turn until one accepts.
    for (const addrinfo* a = found; a; a = a->ai_next) {
      Candidate c;
      c.family = a->ai_family;
      c.type = a->ai_socktype;
      c.protocol = a->ai_protocol;
      c.length = a->ai_addrlen;
      std::memcpy(&c.address, a->ai_addr, a->ai_addrlen);
      candidates_.push_back(c);
    }
    ::freeaddrinfo(found);
    next_candidate_ = 0;
    return connect_next();
  }

  ConnectProgress poll_connected() override {
    if (fd_ < 0) return ConnectProgress::Failed;
    if (progress_ != ConnectProgress::Pending) return progress_;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return progress_;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
      last_error_ = error != 0 ? error : errno;
      // This address refused; the next one may not.
      if (!connect_next()) progress_ = ConnectProgress::Failed;
    } else {
      progress_ = ConnectProgress::Connected;
      make_reads_wait();
    }
    return progress_;
  }

  bool connected() const override { return fd_ >= 0 && progress_ == ConnectProgress::Connected; }

  std::optional<std::size_t> bytes_available() override {
    if (!connected()) return std::nullopt;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return std::nullopt;
    return static_cast<std::size_t>(n < 0 ? 0 : n);
  }

  void set_receive_timeout(int ms) override { timeout_ms_ = ms < 0 ? 0 : ms; }

  ReadResult read(void* buffer, std::size_t n) override {
    if (!connected()) return {ReadStatus::Error, 0};
    // Once connected the socket's reads wait in the kernel for at most the
    // receive timeout, so a read that finds its answer costs one call and
    // one that must wait costs no extra poll. The timeout is handed to the
    // kernel only when it changes.
    if (timeout_ms_ <= 0 || !reads_wait_) return read_now(buffer, n);
    if (applied_timeout_ms_ != timeout_ms_) {
      timeval tv{timeout_ms_ / 1000, (timeout_ms_ % 1000) * 1000};
      if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return read_now(buffer, n);
      applied_timeout_ms_ = timeout_ms_;
    }
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, n, 0);
      if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
      if (got == 0) return {ReadStatus::Closed, 0};
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReadStatus::Timeout, 0};
      // A signal cut the wait short: the caller's own deadline decides.
      if (errno == EINTR) return {ReadStatus::Timeout, 0};
      return {ReadStatus::Error, 0};
    }
  }

  bool write_all(const void* data, std::size_t n) override {
    if (!connected()) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t put = ::send(fd_, bytes + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      const auto left = remaining(deadline);
      if (left <= 0) return false;
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
  }

  void wait_readable(int ms) override {
    if (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, ms);
      return;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  int last_error() const override { return last_error_; }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    progress_ = ConnectProgress::Failed;
    reads_wait_ = false;
    applied_timeout_ms_ = -1;
  }

 private:
  // The connect must not block, but reads may: they wait in the kernel up to
  // the receive timeout (writes stay non-blocking per call).
  void make_reads_wait() {
    const int flags = ::fcntl(fd_, F_GETFL);
    reads_wait_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
    applied_timeout_ms_ = -1;
  }

  // The old way: take what is there, else poll up to the receive timeout.
  ReadResult read_now(void* buffer, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, n, MSG_DONTWAIT);
      if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
      if (got == 0) return {ReadStatus::Closed, 0};
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return {ReadStatus::Error, 0};
      const auto left = remaining(deadline);
      if (left <= 0) return {ReadStatus::Timeout, 0};
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, left);
      if (r == 0) return {ReadStatus::Timeout, 0};
      if (r < 0 && errno != EINTR) return {ReadStatus::Error, 0};
    }
  }

  static int remaining(std::chrono::steady_clock::time_point deadline) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count());
  }

  // Starts a connection to the next address not tried yet. False when none
  // is left or no socket could be made.
  bool connect_next() {
    while (next_candidate_ < candidates_.size()) {
      const Candidate& c = candidates_[next_candidate_++];
      if (fd_ >= 0) ::close(fd_);
      fd_ = ::socket(c.family, c.type | SOCK_NONBLOCK | SOCK_CLOEXEC, c.protocol);
      if (fd_ < 0) {
        last_error_ = errno;
        continue;
      }
      // Frames are small and every one waits for its answer.
      const int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const int r = ::connect(fd_, reinterpret_cast<const sockaddr*>(&c.address), c.length);
      if (r == 0) {
        progress_ = ConnectProgress::Connected;
        make_reads_wait();
        return true;
      }
      if (errno == EINPROGRESS || errno == EINTR) {
        progress_ = ConnectProgress::Pending;
        return true;
      }
      last_error_ = errno;
    }
    if (fd_ >= 0 && progress_ != ConnectProgress::Connected) {
      // Keep the last socket so that the caller sees a started, failed connect.
      progress_ = ConnectProgress::Failed;
      return true;
    }
    return false;
  }

  struct Candidate {
    int family = 0, type = 0, protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
  };

  int fd_ = -1;
  ConnectProgress progress_ = ConnectProgress::Failed;
  int timeout_ms_ = kDefaultReceiveTimeoutMs;
  int applied_timeout_ms_ = -1;  // what the kernel has as SO_RCVTIMEO
  bool reads_wait_ = false;
  std::vector<Candidate> candidates_;
  std::size_t next_candidate_ = 0;
  int last_error_ = 0;
};

}  // namespace

std::unique_ptr<TcpClient> make_tcp_client() { return std::make_unique<PosixTcpClient>(); }

}  // namespace qrm
