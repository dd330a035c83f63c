/*
 * Checks each character before decoding it, so a bad digit gives no value instead of a zero.
 */
#include "sim/hex_field.h"

#include "protocol/frame_codec.h"

namespace qrm::sim {

namespace {
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
}  // namespace

bool is_hex(std::string_view text) {
  for (char c : text)
    if (!is_hex_digit(c)) return false;
  return true;
}

std::optional<std::uint32_t> hex_field(std::string_view payload, std::size_t offset, std::size_t digits) {
  // The offset test comes first because the unsigned subtraction after it would wrap. Eight digits
  // fill 32 bits exactly.
  if (digits == 0 || digits > 8 || offset > payload.size() || payload.size() - offset < digits)
    return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = payload[offset + i];
    if (!is_hex_digit(c)) return std::nullopt;
    value = (value << 4) | HEXtoNr(c);
  }
  return value;
}

}  // namespace qrm::sim
