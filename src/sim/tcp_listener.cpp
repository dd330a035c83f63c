/*
 * Opens a non-blocking IPv4 listening socket and hands over waiting clients one per call. Setup
 * returns an empty string on success; the accepted descriptor belongs to the caller, while the
 * listening one is closed by the destructor.
 */
#include "sim/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrm::sim {

TcpListener::~TcpListener() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string TcpListener::listen(const std::string& host, unsigned port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
  if (::inet_pton(AF_INET, numeric.c_str(), &addr.sin_addr) != 1) return "bad address " + host;
  if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127) return "not a loopback address: " + host;
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return std::string("socket: ") + std::strerror(errno);
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return "bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
  if (::listen(listen_fd_, 8) != 0) return std::string("listen: ") + std::strerror(errno);
  return {};
}

int TcpListener::accept_client() const {
  // Accepted sockets do not inherit these flags on Linux. The listener's own non-blocking mode
  // ends the server's accept loop with -1.
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace qrm::sim
