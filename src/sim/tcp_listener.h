#pragma once
// The TCP transport: one listening socket on a loopback address and at most
// one client; a new client replaces the old one, as on the real device's
// single-connection Ethernet port.

#include <string>

namespace qrm::sim {

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Returns an error text on failure.
  std::string listen(const std::string& host, unsigned port);
  int fd() const { return listen_fd_; }
  // Accepts a waiting connection (non-blocking); -1 when none.
  int accept_client() const;

 private:
  int listen_fd_ = -1;
};

}  // namespace qrm::sim
