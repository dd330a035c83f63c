#pragma once
// Single-setting records: id (8 hex digits), instance (2), value (8) and a
// check value (8) that ties the record to one kind of device and one exact
// firmware version and build. The device recomputes the check value from its
// own identification, version and build and takes the setting only if the
// two agree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrm::sim {

inline constexpr std::size_t kSettingRecordDigits = 26;

struct SettingRecord {
  std::uint32_t id = 0;
  std::uint8_t instance = 0;
  std::uint32_t value = 0;
  std::uint32_t check = 0;
};

std::uint32_t setting_check_value(std::uint32_t id, std::uint8_t instance, std::uint32_t value,
                                  std::string_view identification, std::uint32_t version,
                                  std::uint32_t build);

// The record in `text` (trailing blanks, CR and LF allowed), if it is one.
std::optional<SettingRecord> parse_setting_record(std::string_view text);

// The 26 digits of a record with its check value, as a dump file line holds it.
std::string make_setting_record(std::uint32_t id, std::uint8_t instance, std::uint32_t value,
                                std::string_view identification, std::uint32_t version, std::uint32_t build);

}  // namespace qrm::sim
