#pragma once
// What a link (USB or Ethernet) offers the transactions: write a request
// frame, feed received bytes to the shared frame decoder, wait for input up
// to a time limit, and close after a failure. A port reports what happened as
// results; deciding that the link is lost is the transactions' business.

#include <cstdint>
#include <string_view>

namespace qrm {

struct SendResult {
  std::uint16_t crc = 0;  // CRC of the frame built (also when it could not be written)
  bool ok = true;         // false: the line is gone (a broken connection)
};

enum class ReceiveStatus {
  Frame,    // a reply or an acknowledgement was completed and is in the decoder
  NoFrame,  // nothing complete yet
  Lost,     // the line is gone (hang-up, read error, the peer closed)
};

enum class WaitStatus {
  Input,    // bytes are waiting (or left over from an earlier read)
  Timeout,  // the time passed without input
  Lost,     // the line is gone
};

class LinkPort {
 public:
  virtual ~LinkPort() = default;

  // Builds the request frame and writes its 12 + N characters.
  virtual SendResult send_frame(char typ, std::uint8_t address, std::string_view payload,
                                std::uint16_t sequenceNumber) = 0;
  // Decodes bytes already received and, if they complete no frame and the
  // line has signalled input, reads once more. Never waits; stops after one
  // complete frame and keeps the rest for the next call.
  virtual ReceiveStatus receive_frame() = 0;
  // Returns as soon as input is waiting, or after ms.
  virtual WaitStatus wait_for_input(int ms) = 0;
  // Ethernet: the receive timeout of the coming transaction, which also
  // bounds its write. USB ignores it.
  virtual void set_receive_timeout(int /*ms*/) {}
  // Closes the link after a failed transaction (the USB device is reset and
  // closed; the TCP connection is shut).
  virtual void close_after_error() = 0;
};

}  // namespace qrm
