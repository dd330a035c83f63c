#pragma once
// A listening TCP socket and the connections it accepts, for a server that is
// polled from a periodic step and must never wait: accepting, reading and
// sending are all non-blocking. What a connection sends goes through a
// bounded queue; a peer that stops reading fills it, and the owner then
// drops the peer instead of waiting for it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qrm {

class TcpConnection {
 public:
  explicit TcpConnection(int fd, std::size_t send_queue_limit);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  enum class ReadStatus { Data, Nothing, Closed, Error };
  struct ReadResult {
    ReadStatus status = ReadStatus::Nothing;
    std::size_t count = 0;
  };
  // Takes what has arrived, at most n bytes, without waiting.
  ReadResult read_some(char* buffer, std::size_t n);
  // Queues the bytes and sends as much as the socket takes now. False when
  // the queue would grow past its limit or the connection failed; nothing is
  // queued then.
  bool send(std::string_view bytes);
  // Sends more of the queue without waiting; false when the connection failed.
  bool flush();
  std::size_t queued() const { return queue_.size() - sent_; }
  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The kernel's own send buffer; kept small, the bounded queue above it
  // decides how much a slow reader may hold up.
  void set_send_buffer(int bytes);
  // Ends the sending direction once the queue is out (the peer reads to the
  // end of what was sent, then sees the end), while bytes can still be read.
  void shutdown_send();
  // Whether the peer has closed or shut down its sending side, or the
  // connection failed, without waiting and without taking any byte.
  bool peer_hung_up() const;
  void close();

 private:
  int fd_;
  std::size_t limit_;
  std::string queue_;
  std::size_t sent_ = 0;
};

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on a numeric IPv4 or IPv6 address (or a host name that resolves
  // to one). Returns an empty text on success, else why it failed.
  std::string listen(const std::string& host, std::uint16_t port);
  bool listening() const { return fd_ >= 0; }
  // The port actually bound (useful with port 0).
  std::uint16_t port() const;
  // A connection that is waiting, without waiting for one; null when none.
  std::unique_ptr<TcpConnection> accept(std::size_t send_queue_limit);
  void close();

 private:
  int fd_ = -1;
};

}  // namespace qrm
