// Bytes from the device, as any link delivers them: the reply decoder and the
// device-side request decoder must take anything without reading or writing
// past their buffers, and the bulk path must hand out exactly the frames that
// the byte-wise path hands out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame_codec.h"

namespace {

// What one completed frame looked like, to compare the two paths.
std::string describe(qrm::FrameDecoder& d) {
  std::string out;
  if (d.USB_AckReceived)
    out += "ack" + std::to_string(d.USB_AckSequenceNr) + ":" + std::to_string(d.USB_AckChecksum);
  if (d.USB_FrameReceived) {
    if (d.USB_FrameLength >= qrm::kFrameBufferSize) std::abort();
    out += "reply" + std::to_string(d.USB_FrameSequenceNr) + ":" + std::string(d.payload());
  }
  // The transactions take the results; the next frame starts afresh.
  d.USB_AckReceived = false;
  d.USB_FrameReceived = false;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  qrm::FrameDecoder bytewise;
  std::vector<std::string> expected;
  for (char c : bytes)
    if (bytewise.decode_data_frame(static_cast<std::uint8_t>(c))) expected.push_back(describe(bytewise));

  qrm::FrameDecoder bulk;
  std::vector<std::string> got;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t taken = bulk.feed(bytes.substr(at));
    if (taken == 0 || taken > bytes.size() - at) std::abort();
    at += taken;
    if (bulk.frame_done()) got.push_back(describe(bulk));
  }
  if (got != expected) std::abort();

  qrm::RequestDecoder requests;
  qrm::DecodedRequest request;
  for (char c : bytes)
    if (requests.feed(static_cast<std::uint8_t>(c), request) &&
        request.payload.size() > qrm::kFrameBufferSize)
      std::abort();
  return 0;
}
