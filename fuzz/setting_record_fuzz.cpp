// A settings dump record as it arrives from a file or the single-setting
// box: the record parser must take any text, and a record it accepts must
// be written back to the same digits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/frame_codec.h"
#include "sim/settings_download.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto record = qrm::sim::parse_setting_record(text)) {
    std::string digits;
    qrm::append_ul_hex(digits, record->id);
    qrm::append_uc_hex(digits, record->instance);
    qrm::append_ul_hex(digits, record->value);
    qrm::append_ul_hex(digits, record->check);
    const auto again = qrm::sim::parse_setting_record(digits);
    if (!again || again->id != record->id || again->instance != record->instance ||
        again->value != record->value || again->check != record->check) {
      std::abort();
    }
  }
  return 0;
}
