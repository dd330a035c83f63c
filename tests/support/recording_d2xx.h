#pragma once
// A bridge driver for the USB link's unit tests. It records every driver call
// as a line of text and plays the devices behind the bridges: each device
// takes the request frames written to it and answers the identification,
// version, baud-rate, reset and generic queries and sets the way the
// controller does, at the line rate it expects. Wait rounds advance the
// manual clock, so no test waits in real time.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/d2xx.h"
#include "protocol/frame_codec.h"
#include "support/manual_clock.h"

namespace qrm::test {

struct FakeBridgeDevice {
  bool free = true;     // the open succeeds
  bool present = true;  // false: unplugged; every call on it fails
  bool answers = true;  // false: powered off
  std::uint8_t address = 0;
  std::string identification = "6270-QRM SW G01     ";
  std::uint32_t version = 425;
  std::uint32_t expected_rate = 57600;  // the device's UART; "CS" changes it
  // Requests left to ignore (a device busy with its reset).
  int deaf_requests = 0;
  // Requests ignored after a reset ("RS") was acknowledged.
  int deaf_after_reset = 2;
  // Takes precedence over the built-in answers when it returns bytes.
  std::function<std::optional<std::string>(const DecodedRequest&)> responder;

  // What it saw.
  std::vector<DecodedRequest> requests;
  std::uint32_t line_rate = 0;  // the rate the tool set last
  std::string pending;          // bytes on their way to the tool
  RequestDecoder decoder;
};

class RecordingD2xx final : public D2xx {
 public:
  explicit RecordingD2xx(ManualClock& clock) : clock_(clock) {}

  FakeBridgeDevice& add_device(FakeBridgeDevice device = {});
  FakeBridgeDevice& device(std::size_t index) { return devices_.at(index); }
  // The device behind an open handle, or none.
  FakeBridgeDevice* device_of(D2xxHandle handle);

  D2xxStatus count_status = d2xx_status::kOk;
  D2xxStatus list_status = d2xx_status::kOk;
  // Every call, e.g. "Open 0", "SetBaudRate 57600", "Purge 1", "Close".
  std::vector<std::string> calls;
  // Calls recorded since the last clear.
  void clear_calls() { calls.clear(); }
  std::size_t open_handles() const;

  D2xxStatus create_device_info_list(std::uint32_t& numDevs) override;
  D2xxStatus get_device_info_list(std::vector<D2xxDeviceInfo>& list, std::uint32_t max_entries,
                                  std::uint32_t& numDevs) override;
  D2xxStatus open(std::uint32_t index, D2xxHandle& handle) override;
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

 private:
  void record(std::string line) { calls.push_back(std::move(line)); }
  void serve(FakeBridgeDevice& device, const DecodedRequest& request);

  ManualClock& clock_;
  std::deque<FakeBridgeDevice> devices_;
  std::uint32_t listed_ = 0;
  std::map<D2xxHandle, std::size_t> open_;  // handle -> device index
  D2xxHandle next_handle_ = 1;
};

}  // namespace qrm::test
