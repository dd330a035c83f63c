#pragma once
// A plain blocking client of the tool's TCP command server, for end-to-end
// tests: it sends ">" + request + CR and reads one reply line (up to CR LF),
// every wait bounded. Also finds the server's port in the tool's output.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qrm::test {

class RemoteClient {
 public:
  RemoteClient() = default;
  ~RemoteClient() { close(); }
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  // receive_buffer > 0 sets SO_RCVBUF before connecting (a client that does
  // not read then fills up sooner).
  bool connect(const std::string& host, std::uint16_t port, int receive_buffer = 0);
  bool send_raw(const std::string& bytes);
  // One reply line without its CR LF; nothing on timeout or a closed connection.
  std::optional<std::string> read_reply(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // ">" + request + CR, then the reply.
  std::optional<std::string> query(const std::string& request,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether the server closed the connection (read returns 0 or an error) within the timeout.
  bool closed_by_peer(std::chrono::milliseconds timeout);
  void close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string pending_;
};

// The port in a "remote: remote server listening on HOST:PORT" line, or nothing.
std::optional<std::uint16_t> remote_port_from_line(const std::string& line);
inline bool is_remote_listening(const std::string& line) {
  return line.rfind("remote: remote server listening on ", 0) == 0;
}

}  // namespace qrm::test
