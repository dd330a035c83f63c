#pragma once
// Intel HEX records for the firmware-update tests: a valid record of `count`
// data bytes `fill`, `fill + 1`, ... (11 + 2 * count characters).

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/frame_codec.h"

namespace qrm::test {

inline std::string hex_record(std::uint8_t type, std::uint16_t address, std::size_t count, std::uint8_t fill) {
  std::string r = ":";
  std::uint8_t sum = 0;
  auto put = [&](std::uint8_t b) {
    append_uc_hex(r, b);
    sum = static_cast<std::uint8_t>(sum + b);
  };
  put(static_cast<std::uint8_t>(count));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address));
  put(type);
  for (std::size_t i = 0; i < count; ++i) put(static_cast<std::uint8_t>(fill + i));
  put(static_cast<std::uint8_t>(-sum));
  return r;
}

// An extended address record (type 02 segment, 04 linear) carrying `word`.
inline std::string hex_address_record(std::uint8_t type, std::uint16_t word) {
  std::string r = ":02000000";
  r[8] = static_cast<char>('0' + type);
  const std::uint8_t high = static_cast<std::uint8_t>(word >> 8), low = static_cast<std::uint8_t>(word);
  append_uc_hex(r, high);
  append_uc_hex(r, low);
  append_uc_hex(r, static_cast<std::uint8_t>(-(2 + type + high + low)));
  return r;
}

inline const std::string kHexEnd = ":00000001FF";

}  // namespace qrm::test
