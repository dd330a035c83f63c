#pragma once
// The pseudo-terminal transport. The simulator holds the master side and also
// keeps the slave open itself, so that the tool may open and close it as
// often as it likes and so that the simulator can read the line speed the
// tool sets on it, as a UART would see it.

#include <cstdint>
#include <string>

namespace qrm::sim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Creates the pair (raw mode, 57600 baud) and, if `link` is not empty, a
  // symbolic link to the slave. Returns an error text on failure.
  std::string open(const std::string& link);

  int fd() const { return master_; }
  const std::string& path() const { return path_; }
  // The speed the slave side is set to, 0 when unknown.
  std::uint32_t line_speed() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string link_;
};

// The output speed of a terminal, whatever rate it was set to; 0 when the
// descriptor is no terminal.
std::uint32_t terminal_speed(int fd);

}  // namespace qrm::sim
