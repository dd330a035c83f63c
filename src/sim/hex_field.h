#pragma once
// Strict reading of the hexadecimal fields of a request. The shared decoders
// read a non-digit as 0, which is right for the tool but would let a device
// act on garbage; the simulator first checks that a field is all digits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qrm::sim {

bool is_hex(std::string_view text);

// The value of `digits` hex digits at `offset`, or nothing when the payload is
// too short or a character there is not a hex digit.
std::optional<std::uint32_t> hex_field(std::string_view payload, std::size_t offset, std::size_t digits);

}  // namespace qrm::sim
