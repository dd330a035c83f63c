#pragma once
// A TCP client connection with a non-blocking connect and a receive timeout,
// over POSIX sockets. The link state machine starts a connection on one tick
// and asks on later ticks whether it has been made, so nothing here waits for
// a connect. Broken connections are results, never signals.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qrm {

enum class ConnectProgress { Pending, Connected, Failed };
enum class ReadStatus { Data, Closed, Timeout, Error };

struct ReadResult {
  ReadStatus status = ReadStatus::Error;
  std::size_t count = 0;
};

class TcpClient {
 public:
  virtual ~TcpClient() = default;
  // Resolves the host and starts connecting. False when the connection
  // cannot even be started (unknown host, no socket).
  virtual bool start_connect(const std::string& host, std::uint16_t port) = 0;
  // Whether the connection has been made, without waiting.
  virtual ConnectProgress poll_connected() = 0;
  virtual bool connected() const = 0;
  // Bytes waiting to be read; nothing when the connection is unusable.
  virtual std::optional<std::size_t> bytes_available() = 0;
  virtual void set_receive_timeout(int ms) = 0;
  // Waits until at least one byte has arrived or the receive timeout passed.
  virtual ReadResult read(void* buffer, std::size_t n) = 0;
  // Writes everything, bounded by the receive timeout; false on any failure.
  virtual bool write_all(const void* data, std::size_t n) = 0;
  // Returns as soon as input is waiting, or after ms.
  virtual void wait_readable(int ms) = 0;
  virtual void close() = 0;
  // Why the last connect could not be started or made: an errno value, or
  // kHostNotResolved; 0 when nothing failed.
  virtual int last_error() const { return 0; }
};

// last_error() of a host name that does not resolve to any address.
inline constexpr int kHostNotResolved = -1;

std::unique_ptr<TcpClient> make_tcp_client();

}  // namespace qrm
