#pragma once
// Small helpers for the simulator tests: build a request frame as the tool
// would, hand it to a SimDevice and read the answer back with the tool's own
// decoder.

#include <string>
#include <string_view>

#include "protocol/frame_codec.h"
#include "sim/sim_device.h"

namespace qrm::sim::test {

inline DecodedRequest make_request(char start, std::uint8_t address, std::uint16_t sequence,
                                   std::string_view payload) {
  const EncodedFrame f = encode_frame(start, address, payload, sequence);
  RequestDecoder decoder;
  DecodedRequest req;
  for (char c : f.bytes) decoder.feed(static_cast<std::uint8_t>(c), req);
  return req;
}

struct Answer {
  std::string bytes;
  bool is_reply = false;
  bool is_ack = false;
  std::string payload;
  std::uint8_t address = 0;
  std::uint32_t sequence = 0;
  std::uint32_t ack_checksum = 0;
};

inline Answer decode_answer(const std::string& bytes) {
  Answer a;
  a.bytes = bytes;
  FrameDecoder d;
  for (char c : bytes) {
    if (d.decode_data_frame(static_cast<std::uint8_t>(c))) break;
  }
  if (d.USB_FrameReceived) {
    a.is_reply = true;
    a.payload = std::string(d.payload());
    a.address = d.USB_FrameAdress;
    a.sequence = d.USB_FrameSequenceNr;
  } else if (d.USB_AckReceived) {
    a.is_ack = true;
    a.address = d.USB_AckAdress;
    a.sequence = d.USB_AckSequenceNr;
    a.ack_checksum = d.USB_AckChecksum;
  }
  return a;
}

// A device with a clock of its own that the test moves on.
class DeviceDriver {
 public:
  explicit DeviceDriver(SimConfig config = {}) : device(std::move(config)) {}

  DeviceOutput raw(char start, std::string_view payload, std::uint8_t address = 0) {
    last_request = make_request(start, address, ++sequence, payload);
    return device.handle(last_request, now);
  }
  Answer service(std::string_view payload, std::uint8_t address = 0) {
    return decode_answer(raw(kServiceChannel, payload, address).bytes);
  }
  Answer control(std::string_view payload, std::uint8_t address = 0) {
    return decode_answer(raw(kControlChannel, payload, address).bytes);
  }
  void run_for(double seconds) {
    now += seconds;
    device.advance_to(now);
  }

  SimDevice device;
  double now = 1.0;  // past the Init phase
  std::uint16_t sequence = 0x0100;
  DecodedRequest last_request;
};


}  // namespace qrm::sim::test
