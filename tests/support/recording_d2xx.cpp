/*
 * Plays the driver and the devices behind it in memory. A write feeds the device's frame decoder,
 * completed requests go to serve(), and the answer bytes collect in the device's pending string
 * until read() takes them or a purge or new open clears them. Handles map to device indexes, and
 * calls on an unknown handle fail. Requests are heard only while the rate set through the driver
 * equals the one the device expects. Status, read and wait calls leave no line in the call record.
 */
#include "support/recording_d2xx.h"

#include <algorithm>
#include <cstring>

namespace qrm::test {

namespace {

std::string payload_of(const DecodedRequest& r) { return r.payload; }

}  // namespace

// The deque keeps earlier elements in place when it grows at the end, so references returned here
// stay valid as more devices are added.
FakeBridgeDevice& RecordingD2xx::add_device(FakeBridgeDevice device) {
  devices_.push_back(std::move(device));
  return devices_.back();
}

FakeBridgeDevice* RecordingD2xx::device_of(D2xxHandle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return nullptr;
  return &devices_[it->second];
}

std::size_t RecordingD2xx::open_handles() const { return open_.size(); }

D2xxStatus RecordingD2xx::create_device_info_list(std::uint32_t& numDevs) {
  record("CreateDeviceInfoList");
  // The count is a snapshot that the info list uses later: a device added afterwards is listed
  // only after another count. It is taken even when count_status reports a failure.
  listed_ = static_cast<std::uint32_t>(devices_.size());
  numDevs = count_status == d2xx_status::kOk ? listed_ : 0;
  return count_status;
}

D2xxStatus RecordingD2xx::get_device_info_list(std::vector<D2xxDeviceInfo>& list, std::uint32_t max_entries,
                                               std::uint32_t& numDevs) {
  record("GetDeviceInfoList " + std::to_string(max_entries));
  list.clear();
  // The limit cuts the list but not the reported number: with three devices counted and room for
  // two, the list has two entries and numDevs is 3.
  for (std::uint32_t i = 0; i < listed_ && i < max_entries; ++i)
    list.push_back({"fake" + std::to_string(i), "fake bridge", false});
  numDevs = listed_;
  return list_status;
}

D2xxStatus RecordingD2xx::open(std::uint32_t index, D2xxHandle& handle) {
  record("Open " + std::to_string(index));
  handle = kNoD2xxHandle;
  if (index >= devices_.size() || !devices_[index].present) return d2xx_status::kDeviceNotFound;
  if (!devices_[index].free) return d2xx_status::kDeviceNotOpened;
  // A device can be open through one handle at a time; a second open fails until the first handle
  // is closed.
  for (const auto& [h, i] : open_)
    if (i == index) return d2xx_status::kDeviceNotOpened;
  // Numbers keep counting up and are not reused, so a closed handle stays invalid even after its
  // device is opened again.
  handle = next_handle_++;
  open_[handle] = index;
  devices_[index].pending.clear();
  return d2xx_status::kOk;
}

D2xxStatus RecordingD2xx::close(D2xxHandle handle) {
  record("Close");
  return open_.erase(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::reset_port(D2xxHandle handle) {
  record("ResetPort");
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::set_baud_rate(D2xxHandle handle, std::uint32_t rate) {
  record("SetBaudRate " + std::to_string(rate));
  FakeBridgeDevice* d = device_of(handle);
  if (!d) return d2xx_status::kInvalidHandle;
  d->line_rate = rate;
  return d2xx_status::kOk;
}

D2xxStatus RecordingD2xx::set_data_characteristics(D2xxHandle handle, std::uint8_t word_length,
                                                   std::uint8_t stop_bits, std::uint8_t parity) {
  record("SetDataCharacteristics " + std::to_string(word_length) + " " + std::to_string(stop_bits) + " " +
         std::to_string(parity));
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::set_flow_control(D2xxHandle handle, std::uint16_t flow, std::uint8_t xon,
                                           std::uint8_t xoff) {
  record("SetFlowControl " + std::to_string(flow) + " " + std::to_string(xon) + " " + std::to_string(xoff));
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::set_timeouts(D2xxHandle handle, std::uint32_t read_ms, std::uint32_t write_ms) {
  record("SetTimeouts " + std::to_string(read_ms) + " " + std::to_string(write_ms));
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::purge(D2xxHandle handle, std::uint32_t mask) {
  record("Purge " + std::to_string(mask));
  FakeBridgeDevice* d = device_of(handle);
  if (!d) return d2xx_status::kInvalidHandle;
  // Just the receive bit has an effect here, discarding answers not yet read; other bits are
  // merely recorded.
  if (mask & d2xx_line::kPurgeRx) d->pending.clear();
  return d2xx_status::kOk;
}

D2xxStatus RecordingD2xx::set_reset_pipe_retry_count(D2xxHandle handle, std::uint32_t count) {
  record("SetResetPipeRetryCount " + std::to_string(count));
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::set_deadman_timeout(D2xxHandle handle, std::uint32_t ms) {
  record("SetDeadmanTimeout " + std::to_string(ms));
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus RecordingD2xx::set_latency_timer(D2xxHandle handle, std::uint8_t ms) {
  record("SetLatencyTimer " + std::to_string(ms));
  return device_of(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

// A refused write returns before it is recorded and reports zero bytes written. An accepted one
// reports the full count even if the device cannot understand it, so a wrong line rate shows up as
// a missing answer, not as an error.
D2xxStatus RecordingD2xx::write(D2xxHandle handle, const void* data, std::uint32_t count,
                                std::uint32_t& bytes_written) {
  bytes_written = 0;
  FakeBridgeDevice* d = device_of(handle);
  if (!d || !d->present) return d2xx_status::kIoError;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  record("Write " + std::string(reinterpret_cast<const char*>(bytes), count));
  bytes_written = count;
  // A device listening at another rate only sees noise.
  if (d->line_rate != d->expected_rate) return d2xx_status::kOk;
  DecodedRequest request;
  // The decoder belongs to the device and keeps its state between calls, so a frame may be split
  // over several writes, and one write may carry several frames.
  for (std::uint32_t i = 0; i < count; ++i)
    if (d->decoder.feed(bytes[i], request)) serve(*d, request);
  return d2xx_status::kOk;
}

void RecordingD2xx::serve(FakeBridgeDevice& d, const DecodedRequest& request) {
  // Stored before the checks below, so a test also sees requests that the device ignored or that
  // were meant for another address.
  d.requests.push_back(request);
  if (!d.answers) return;
  // This comes before the address check, so frames for other addresses use up the count as well.
  if (d.deaf_requests > 0) {
    --d.deaf_requests;
    return;
  }
  const bool broadcast = request.address == kBroadcastAddress;
  if (!broadcast && request.address != d.address) return;
  if (d.responder) {
    // An empty optional falls through to the built-in answers, while an engaged one with an empty
    // string counts as handled and leaves the request unanswered. Broadcasts reach the responder
    // too.
    if (auto bytes = d.responder(request)) {
      d.pending += *bytes;
      return;
    }
  }
  const std::string p = payload_of(request);
  // Tested before broadcasts are dropped, so one broadcast can switch the rate of a device
  // whatever its address. There is no answer. After "CS0001C200" the device expects 115200, and
  // later writes are heard once the driver is set to that rate too.
  if (p.rfind("CS", 0) == 0 && p.size() == 10) {
    d.expected_rate = HexToUl(p.c_str() + 2);
    return;
  }
  if (broadcast) return;
  if (p == "?IF") {
    d.pending += encode_reply(d.address, request.sequence, d.identification);
  } else if (p == "?VI") {
    std::string version;
    append_ui_hex(version, d.version);
    version += "0001";
    d.pending += encode_reply(d.address, request.sequence, version);
  } else if (p == "RS") {
    // The acknowledgement is queued before the device goes deaf, so it can still be read. With
    // deaf_after_reset at 2, the next two decoded requests are swallowed and the third is served,
    // provided it is sent at 57600, the rate the reset restores.
    d.pending += encode_ack(d.address, request.sequence, request.crc);
    d.deaf_requests = d.deaf_after_reset;
    d.expected_rate = 57600;
  } else if (!p.empty() && p[0] == '?') {
    d.pending += encode_reply(d.address, request.sequence, "00000000");
  } else {
    d.pending += encode_ack(d.address, request.sequence, request.crc);
  }
}

D2xxStatus RecordingD2xx::get_status(D2xxHandle handle, std::uint32_t& rx_bytes, std::uint32_t& tx_bytes,
                                     std::uint32_t& event_status) {
  rx_bytes = tx_bytes = event_status = 0;
  FakeBridgeDevice* d = device_of(handle);
  if (!d) return d2xx_status::kInvalidHandle;
  if (!d->present) return d2xx_status::kIoError;
  rx_bytes = static_cast<std::uint32_t>(d->pending.size());
  return d2xx_status::kOk;
}

D2xxStatus RecordingD2xx::read(D2xxHandle handle, void* buffer, std::uint32_t count,
                               std::uint32_t& bytes_read) {
  bytes_read = 0;
  FakeBridgeDevice* d = device_of(handle);
  if (!d) return d2xx_status::kInvalidHandle;
  if (!d->present) return d2xx_status::kIoError;
  // A read does not wait for more: asking for 10 bytes with 4 pending returns 4 and success, and
  // with nothing pending it succeeds with 0. Unread bytes stay in order for the next call.
  const std::size_t n = std::min<std::size_t>(count, d->pending.size());
  std::memcpy(buffer, d->pending.data(), n);
  d->pending.erase(0, n);
  bytes_read = static_cast<std::uint32_t>(n);
  return d2xx_status::kOk;
}

D2xxStatus RecordingD2xx::wait_for_input(D2xxHandle handle, int ms, bool& input_waiting) {
  input_waiting = false;
  FakeBridgeDevice* d = device_of(handle);
  if (d && !d->present) return d2xx_status::kIoError;
  // The devices answer at once, so input is either there already or never
  // comes within this wait.
  if (d && !d->pending.empty()) {
    input_waiting = true;
    return d2xx_status::kOk;
  }
  // The whole wait passes on the manual clock, also for an unknown handle, so a polling loop still
  // reaches its timeout. An unplugged device or waiting input returns earlier without moving the
  // clock.
  clock_.sleep_ms(ms);
  return d ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

}  // namespace qrm::test
