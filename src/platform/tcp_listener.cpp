/*
 * Opens a non-blocking listening socket and wraps each accepted descriptor in a TcpConnection,
 * which owns and closes it. Outgoing bytes enter through send(), wait in queue_ with sent_ marking
 * how far the socket has taken them, and leave through flush(), which has to be called again while
 * queued() is above 0. A descriptor of -1 means closed.
 */
#include "platform/tcp_listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrm {

namespace {

constexpr int kListenBacklog = 4;

bool set_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// EINTR counts as well: nothing was transferred, and the next call simply tries again.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

TcpConnection::TcpConnection(int fd, std::size_t send_queue_limit) : fd_(fd), limit_(send_queue_limit) {}

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  queue_.clear();
  sent_ = 0;
}

TcpConnection::ReadResult TcpConnection::read_some(char* buffer, std::size_t n) {
  if (fd_ < 0) return {ReadStatus::Closed, 0};
  const ssize_t got = ::recv(fd_, buffer, n, MSG_DONTWAIT);
  if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
  // Zero means the peer ended its stream, but a read of zero bytes gives the same, so n must be
  // above 0.
  if (got == 0) return {ReadStatus::Closed, 0};
  if (would_block(errno)) return {ReadStatus::Nothing, 0};
  return {ReadStatus::Error, 0};
}

void TcpConnection::set_send_buffer(int bytes) {
  if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// Does not look at queue_: bytes still in it can no longer be sent afterwards, so queued() must be
// 0 first.
void TcpConnection::shutdown_send() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

bool TcpConnection::peer_hung_up() const {
  if (fd_ < 0) return true;
  // Only POLLRDHUP has to be asked for; poll reports POLLHUP and POLLERR unasked.
  pollfd p{fd_, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool TcpConnection::send(std::string_view bytes) {
  if (fd_ < 0) return false;
  // The limit counts unsent bytes only: with a limit of 100 and 80 queued, 20 more fit and 21 are
  // refused whole.
  if (queued() + bytes.size() > limit_) return false;
  // Drops what is already sent before appending; otherwise the string would keep growing for a
  // slow peer whose queue never runs empty.
  if (sent_ > 0) {
    queue_.erase(0, sent_);
    sent_ = 0;
  }
  queue_.append(bytes);
  return flush();
}

bool TcpConnection::flush() {
  if (fd_ < 0) return false;
  while (sent_ < queue_.size()) {
    const ssize_t put =
        ::send(fd_, queue_.data() + sent_, queue_.size() - sent_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put > 0) {
      sent_ += static_cast<std::size_t>(put);
      continue;
    }
    // A full socket buffer is no failure: the rest stays in queue_ from sent_ on for a later
    // flush().
    if (put < 0 && would_block(errno)) return true;
    return false;
  }
  queue_.clear();
  sent_ = 0;
  return true;
}

TcpListener::~TcpListener() { close(); }

void TcpListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string TcpListener::listen(const std::string& host, std::uint16_t port) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
    return std::string("unknown address ") + host + ": " + ::gai_strerror(rc);
  std::string error;
  // The first address that can be bound and listened on wins; if none can, the reason of the last
  // one tried is returned.
  for (const addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    // Without this, a restarted server could fail to bind while old connections on the port are
    // still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kListenBacklog) != 0 ||
        !set_non_blocking(fd)) {
      error = std::strerror(errno);
      ::close(fd);
      continue;
    }
    fd_ = fd;
    break;
  }
  ::freeaddrinfo(found);
  return fd_ >= 0 ? std::string() : error;
}

std::uint16_t TcpListener::port() const {
  if (fd_ < 0) return 0;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

std::unique_ptr<TcpConnection> TcpListener::accept(std::size_t send_queue_limit) {
  if (fd_ < 0) return nullptr;
  // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so it is asked for
  // here.
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  const int one = 1;
  // Replies are short lines; they should leave at once.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return std::make_unique<TcpConnection>(fd, send_queue_limit);
}

}  // namespace qrm
