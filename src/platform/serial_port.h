#pragma once
// A serial tty opened for a bridge device: raw bytes, any baud rate (the
// bridges run at 1,000,000 baud, which the classic speed table does not
// have), non-blocking reads, bounded writes, and an exclusive hold so that
// two programs never talk to the same device at once.
//
// A tty that goes away while open (a bridge unplugged, a pseudo-terminal whose
// other side closed) reports itself as lost; it never blocks or raises a signal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qrm {

enum class SerialOpenResult {
  Ok,
  NotFound,  // no such node
  Busy,      // another program holds it
  Denied,    // no permission to open the node
  Failed,    // not a tty, or its line cannot be set up
};

enum class SerialParity { None, Odd, Even };
enum class SerialFlow { None, RtsCts, XonXoff };
enum class SerialWait { Input, Timeout, Lost };

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the tty without becoming its controlling terminal, takes it
  // exclusively and puts the line into raw 8N1 without flow control.
  SerialOpenResult open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  bool set_baud_rate(std::uint32_t rate);
  // The rate the line is set to, as the kernel reports it.
  std::optional<std::uint32_t> baud_rate() const;
  bool set_data_characteristics(int data_bits, int stop_bits, SerialParity parity);
  bool set_flow_control(SerialFlow flow);
  bool flush_input();
  bool flush_output();

  // Bytes received and waiting; nothing when the tty is lost.
  std::optional<std::size_t> bytes_waiting() const;
  std::optional<std::size_t> bytes_to_send() const;
  // Reads what is waiting, at most n bytes, without waiting. Nothing when the
  // tty is lost.
  std::optional<std::size_t> read_some(void* buffer, std::size_t n);
  // Writes as much as the line takes within timeout_ms; returns the count.
  std::size_t write_all(const void* data, std::size_t n, int timeout_ms);
  // Returns as soon as input is waiting, or after ms. A lost tty still takes
  // the whole wait, so that counted rounds keep their length.
  void wait_readable(int ms);
  // One poll: input waiting, the time passed, or the tty hung up or failed
  // (told by the poll itself, no further probe).
  SerialWait wait_input(int ms);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace qrm
