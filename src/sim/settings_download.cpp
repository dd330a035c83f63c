/*
 * Builds and parses 26-digit setting records and computes the check value over a setting and the
 * device's identity, so writer and device must feed the same fields in the same order.
 */
#include "sim/settings_download.h"

#include "protocol/frame_codec.h"
#include "sim/crc32_words.h"
#include "sim/hex_field.h"

namespace qrm::sim {

inline constexpr std::size_t kIdentificationLength = 20;

std::uint32_t setting_check_value(std::uint32_t id, std::uint8_t instance, std::uint32_t value,
                                  std::string_view identification, std::uint32_t version,
                                  std::uint32_t build) {
  std::uint32_t crc = kCrc32Start;
  crc = crc32_word(crc, id);
  crc = crc32_word(crc, instance);
  crc = crc32_word(crc, value);
  // Twenty characters go in, one word for each: a shorter identification is padded with blanks and
  // a longer one cut, so the result is the same whether or not the caller padded it.
  for (std::size_t i = 0; i < kIdentificationLength; ++i) {
    const char c = i < identification.size() ? identification[i] : ' ';
    crc = crc32_word(crc, static_cast<std::uint8_t>(c));
  }
  crc = crc32_word(crc, version);
  crc = crc32_word(crc, build);
  return crc;
}

std::optional<SettingRecord> parse_setting_record(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  // With the length and the digits verified here, the field reads below can be dereferenced
  // without a check.
  if (text.size() != kSettingRecordDigits || !is_hex(text)) return std::nullopt;
  SettingRecord r;
  r.id = *hex_field(text, 0, 8);
  r.instance = static_cast<std::uint8_t>(*hex_field(text, 8, 2));
  r.value = *hex_field(text, 10, 8);
  r.check = *hex_field(text, 18, 8);
  return r;
}

std::string make_setting_record(std::uint32_t id, std::uint8_t instance, std::uint32_t value,
                                std::string_view identification, std::uint32_t version, std::uint32_t build) {
  std::string out;
  append_ul_hex(out, id);
  append_uc_hex(out, instance);
  append_ul_hex(out, value);
  append_ul_hex(out, setting_check_value(id, instance, value, identification, version, build));
  return out;
}

}  // namespace qrm::sim
