#pragma once
// Reading the fixed-width hexadecimal fields of a reply payload. A reply that
// is shorter than its fields reads every missing character as 0, the way the
// frame rules read the NUL after the payload, instead of whatever an earlier
// frame left in the buffer. A short reply is still the device's answer, not a
// lost link.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/frame_codec.h"

namespace qrm {

// `digits` hexadecimal digits from `offset` (at most 8); non-digits and
// characters past the payload count as 0.
inline std::uint32_t reply_hex(std::string_view payload, std::size_t offset, std::size_t digits) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::size_t at = offset + i;
    value = (value << 4) | (at < payload.size() ? HEXtoNr(payload[at]) : 0u);
  }
  return value;
}

// True when the payload holds `digits` characters from `offset`.
inline bool reply_has(std::string_view payload, std::size_t offset, std::size_t digits) {
  return payload.size() >= offset + digits;
}

}  // namespace qrm
