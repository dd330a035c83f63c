// A firmware file and a boot-loader reply, as anyone may hand them to the
// tool: the check of the whole file, the split into data messages and the
// status-word reader must take any bytes, and a file that passes the check
// must go out whole, in messages that fit their frame.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "procedures/firmware_update.h"
#include "procedures/hex_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::uint32_t word = qrm::bootloader_status_word(text);
  if (size < 8 && word != qrm::kBootloaderNoAnswer) std::abort();

  const qrm::HexCheck check = qrm::check_hex_text(text);
  if (!check.ok()) return 0;

  // Every line reaches the device, without its terminator, in order.
  std::string sent, expected;
  for (std::size_t pos = 0; pos < text.size();) {
    const qrm::HexLine line = qrm::take_hex_line(text, pos);
    if (!line.text.empty() && !qrm::is_hex_record(line.text)) std::abort();
    expected.append(line.text);
    pos = line.next;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    std::string message;
    const qrm::MessageLines m = qrm::take_message_lines(text, pos, message);
    if (m.line_too_long || m.lines == 0 || m.lines > qrm::kLinesPerMessage) std::abort();
    if (message.size() > qrm::kMaxDataCharacters) std::abort();
    sent += message;
    pos = m.next;
  }
  if (sent != expected) std::abort();
  // Nothing but blank lines follows the end of a file that passed.
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const qrm::HexLine line = qrm::take_hex_line(text, pos);
    if (!line.text.empty()) last = pos;
    pos = line.next;
  }
  if (!qrm::is_end_of_file_record(qrm::take_hex_line(text, last).text)) std::abort();
  return 0;
}
