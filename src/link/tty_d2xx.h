#pragma once
// The bridge driver over Linux serial ttys. The device list holds the ports
// named by the user first (the "/USBPort" option, then QRM_USB_PORTS), in the
// order given, then every FTDI bridge (USB vendor 0x0403) the kernel shows,
// sorted by tty name. A named port can be any tty, so a simulator's
// pseudo-terminal counts as an attached device.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/d2xx.h"
#include "platform/serial_port.h"

namespace qrm {

inline constexpr const char* kUsbPortsVariable = "QRM_USB_PORTS";
inline constexpr std::string_view kFtdiVendorId = "0403";

struct TtyD2xxOptions {
  std::vector<std::string> named_ports;
  std::string sysfs_root = "/sys";
  std::string dev_root = "/dev";
};

// The ports listed in QRM_USB_PORTS (colon-separated; empty parts skipped).
std::vector<std::string> usb_ports_from_environment();

// The FTDI bridges among the ttys, found from the kernel's device tree and
// from the by-id links, each once, sorted by tty name (ttyUSB2 before ttyUSB10).
std::vector<D2xxDeviceInfo> list_ftdi_bridges(const std::string& sysfs_root, const std::string& dev_root);

// A serial port as the Maintenance page offers it.
struct SerialPortEntry {
  std::string path;   // the node to open, e.g. /dev/ttyUSB0
  std::string by_id;  // its name under /dev/serial/by-id, empty when it has none
  bool ftdi = false;  // an FTDI bridge (USB vendor 0x0403)
};

// Every serial port the kernel shows with a device behind it (built-in ports
// the driver knows no chip for are left out) and every port named under
// /dev/serial/by-id: FTDI bridges first, then the rest, each part sorted by
// tty name.
std::vector<SerialPortEntry> list_serial_ports(const std::string& sysfs_root, const std::string& dev_root);

class TtyD2xx final : public D2xx {
 public:
  explicit TtyD2xx(TtyD2xxOptions options);
  ~TtyD2xx() override;

  // The ports named by the user, in the order given; read at the next count.
  void set_named_ports(std::vector<std::string> ports) { options_.named_ports = std::move(ports); }

  // Where a line cannot do what was asked (no latency timer to set, for
  // example): one text each time.
  void set_debug_sink(std::function<void(std::string_view)> sink) { debug_ = std::move(sink); }

  D2xxStatus create_device_info_list(std::uint32_t& numDevs) override;
  D2xxStatus get_device_info_list(std::vector<D2xxDeviceInfo>& list, std::uint32_t max_entries,
                                  std::uint32_t& numDevs) override;
  D2xxStatus open(std::uint32_t index, D2xxHandle& handle) override;
  std::string last_open_failure() const override { return last_open_failure_; }
  D2xxStatus close(D2xxHandle handle) override;
  D2xxStatus reset_port(D2xxHandle handle) override;
  D2xxStatus set_baud_rate(D2xxHandle handle, std::uint32_t rate) override;
  D2xxStatus set_data_characteristics(D2xxHandle handle, std::uint8_t word_length, std::uint8_t stop_bits,
                                      std::uint8_t parity) override;
  D2xxStatus set_flow_control(D2xxHandle handle, std::uint16_t flow, std::uint8_t xon,
                              std::uint8_t xoff) override;
  D2xxStatus set_timeouts(D2xxHandle handle, std::uint32_t read_ms, std::uint32_t write_ms) override;
  D2xxStatus purge(D2xxHandle handle, std::uint32_t mask) override;
  D2xxStatus set_reset_pipe_retry_count(D2xxHandle handle, std::uint32_t count) override;
  D2xxStatus set_deadman_timeout(D2xxHandle handle, std::uint32_t ms) override;
  D2xxStatus set_latency_timer(D2xxHandle handle, std::uint8_t ms) override;
  D2xxStatus write(D2xxHandle handle, const void* data, std::uint32_t count,
                   std::uint32_t& bytes_written) override;
  D2xxStatus get_status(D2xxHandle handle, std::uint32_t& rx_bytes, std::uint32_t& tx_bytes,
                        std::uint32_t& event_status) override;
  D2xxStatus read(D2xxHandle handle, void* buffer, std::uint32_t count, std::uint32_t& bytes_read) override;
  D2xxStatus wait_for_input(D2xxHandle handle, int ms, bool& input_waiting) override;

  // The line of an open handle (tests read the rate back).
  const SerialPort* port(D2xxHandle handle) const;

 private:
  struct OpenPort {
    SerialPort serial;
    std::uint32_t write_timeout_ms = 100;
  };
  OpenPort* find(D2xxHandle handle);
  void debug(std::string_view text) const;

  TtyD2xxOptions options_;
  std::vector<D2xxDeviceInfo> devices_;
  std::map<D2xxHandle, std::unique_ptr<OpenPort>> open_;
  D2xxHandle next_handle_ = 1;
  std::string last_open_failure_;
  std::set<std::string> latency_reported_;
  std::function<void(std::string_view)> debug_;
};

}  // namespace qrm
