#pragma once
// CRC-32 with polynomial 0x04C11DB7 fed one 32-bit word at a time, most
// significant bit first, no reflection and no final inversion (the register
// starts at all ones). It protects lookup tables and the single-setting
// records, matching the microcontroller's hardware CRC unit.

#include <cstdint>
#include <span>

namespace qrm::sim {

inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;

std::uint32_t crc32_word(std::uint32_t crc, std::uint32_t word);
std::uint32_t crc32_words(std::span<const std::uint32_t> words, std::uint32_t crc = kCrc32Start);

}  // namespace qrm::sim
