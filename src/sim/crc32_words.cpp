/*
 * XORs each whole word into the register and shifts it through 32 times, so a returned crc can
 * seed the next call.
 */
#include "sim/crc32_words.h"

namespace qrm::sim {

std::uint32_t crc32_word(std::uint32_t crc, std::uint32_t word) {
  crc ^= word;
  for (int bit = 0; bit < 32; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}

std::uint32_t crc32_words(std::span<const std::uint32_t> words, std::uint32_t crc) {
  for (std::uint32_t w : words) crc = crc32_word(crc, w);
  return crc;
}

}  // namespace qrm::sim
