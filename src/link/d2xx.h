#pragma once
// The USB bridge driver as the USB link sees it: list the attached bridges,
// open one by index, configure its serial line, move bytes, reset and close.
// Every call returns a status, 0 for success, as the bridge driver does; the
// link tests only the statuses it relies on.
//
// The shipped implementation drives serial ttys (tty_d2xx.h); the unit tests
// use a recording fake that plays the device.

#include <cstdint>
#include <string>
#include <vector>

namespace qrm {

using D2xxStatus = std::uint32_t;
using D2xxHandle = std::uintptr_t;

inline constexpr D2xxHandle kNoD2xxHandle = 0;

namespace d2xx_status {
inline constexpr D2xxStatus kOk = 0;
inline constexpr D2xxStatus kInvalidHandle = 1;
inline constexpr D2xxStatus kDeviceNotFound = 2;
inline constexpr D2xxStatus kDeviceNotOpened = 3;
inline constexpr D2xxStatus kIoError = 4;
inline constexpr D2xxStatus kInvalidParameter = 6;
inline constexpr D2xxStatus kOtherError = 18;
// The driver itself cannot be used (nothing to enumerate devices with).
inline constexpr D2xxStatus kDriverUnavailable = 0x100;
}  // namespace d2xx_status

// Arguments of the line set-up calls.
namespace d2xx_line {
inline constexpr std::uint8_t kBits8 = 8;
inline constexpr std::uint8_t kBits7 = 7;
inline constexpr std::uint8_t kStopBits1 = 0;
inline constexpr std::uint8_t kStopBits2 = 2;
inline constexpr std::uint8_t kParityNone = 0;
inline constexpr std::uint8_t kParityOdd = 1;
inline constexpr std::uint8_t kParityEven = 2;
inline constexpr std::uint16_t kFlowNone = 0x0000;
inline constexpr std::uint16_t kFlowRtsCts = 0x0100;
inline constexpr std::uint16_t kFlowXonXoff = 0x0400;
inline constexpr std::uint32_t kPurgeRx = 1;
inline constexpr std::uint32_t kPurgeTx = 2;
}  // namespace d2xx_line

// What the device list tells about one bridge.
struct D2xxDeviceInfo {
  std::string path;         // the node it is reached through, e.g. /dev/ttyUSB0
  std::string description;  // product or origin, for the debug output
  bool opened = false;      // this process holds it open
};

class D2xx {
 public:
  virtual ~D2xx() = default;

  // Counts the attached bridges and remembers the list for open().
  virtual D2xxStatus create_device_info_list(std::uint32_t& numDevs) = 0;
  // Fills at most max_entries entries of the list made by the last count.
  virtual D2xxStatus get_device_info_list(std::vector<D2xxDeviceInfo>& list, std::uint32_t max_entries,
                                          std::uint32_t& numDevs) = 0;
  // Opens the bridge with that index of the list; any failure means "not free".
  virtual D2xxStatus open(std::uint32_t index, D2xxHandle& handle) = 0;
  // Why the last open failed, in the user's words (empty: not known).
  virtual std::string last_open_failure() const { return {}; }
  virtual D2xxStatus close(D2xxHandle handle) = 0;
  virtual D2xxStatus reset_port(D2xxHandle handle) = 0;

  virtual D2xxStatus set_baud_rate(D2xxHandle handle, std::uint32_t rate) = 0;
  virtual D2xxStatus set_data_characteristics(D2xxHandle handle, std::uint8_t word_length,
                                              std::uint8_t stop_bits, std::uint8_t parity) = 0;
  virtual D2xxStatus set_flow_control(D2xxHandle handle, std::uint16_t flow, std::uint8_t xon,
                                      std::uint8_t xoff) = 0;
  virtual D2xxStatus set_timeouts(D2xxHandle handle, std::uint32_t read_ms, std::uint32_t write_ms) = 0;
  virtual D2xxStatus purge(D2xxHandle handle, std::uint32_t mask) = 0;
  virtual D2xxStatus set_reset_pipe_retry_count(D2xxHandle handle, std::uint32_t count) = 0;
  virtual D2xxStatus set_deadman_timeout(D2xxHandle handle, std::uint32_t ms) = 0;
  virtual D2xxStatus set_latency_timer(D2xxHandle handle, std::uint8_t ms) = 0;

  virtual D2xxStatus write(D2xxHandle handle, const void* data, std::uint32_t count,
                           std::uint32_t& bytes_written) = 0;
  // Bytes received and waiting, bytes still to send, and pending events.
  virtual D2xxStatus get_status(D2xxHandle handle, std::uint32_t& rx_bytes, std::uint32_t& tx_bytes,
                                std::uint32_t& event_status) = 0;
  // Reads what is waiting, at most count bytes; never waits for more.
  virtual D2xxStatus read(D2xxHandle handle, void* buffer, std::uint32_t count,
                          std::uint32_t& bytes_read) = 0;

  // Waits until input is waiting or ms have passed, and says which. A line
  // that hung up or failed returns a status other than kOk at once. Not a
  // driver call: it lets a transaction sleep until its answer comes instead of
  // asking the driver every millisecond.
  virtual D2xxStatus wait_for_input(D2xxHandle handle, int ms, bool& input_waiting) = 0;
};

}  // namespace qrm
