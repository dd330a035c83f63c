#pragma once
// What a link (USB or Ethernet) offers the transactions: write a request
// frame, feed received bytes to the shared frame decoder, wait briefly for more
// input, and close after a failure.

#include <cstdint>
#include <string_view>

namespace qrm {

class LinkPort {
 public:
  virtual ~LinkPort() = default;

  // Builds the request frame and writes its 12 + N characters; returns its CRC.
  virtual std::uint16_t send_frame(char typ, std::uint8_t adress, std::string_view payload,
                                   std::uint16_t sequenceNumber) = 0;
  // USB: decodes whatever has arrived, without waiting, and stops after one
  // complete frame. Ethernet: waits for one complete frame, up to the receive
  // timeout (a timeout drops the link).
  virtual void receive_frame() = 0;
  // One wait round: returns as soon as input arrives, or after ms.
  virtual void wait_for_input(int ms) = 0;
  // Ethernet: the receive timeout for the next receive. USB ignores it.
  virtual void set_receive_timeout(int /*ms*/) {}
  // Closes the link after a failed transaction (the USB device is reset and
  // closed; the TCP connection is shut).
  virtual void close_after_error() = 0;
};

}  // namespace qrm
