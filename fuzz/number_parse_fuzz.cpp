// Numbers as users type them and files carry them: the one parser behind
// every field, file and table must take any text, and what it accepts must
// read back the same after it is shown again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/number_format.h"

namespace {

void check(const qrm::NumberFormat& format, std::string_view text) {
  if (const auto value = format.parse_double(text); value && std::isfinite(*value)) {
    const std::string shown = format.format_general(*value, 17);
    const auto again = format.parse_double(shown);
    if (!again || *again != *value) std::abort();
  }
  (void)format.parse_float(text);
  (void)format.parse_int64(text);
  (void)format.parse_int32(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const qrm::NumberFormat kFormats[] = {
      qrm::NumberFormat::invariant(), qrm::NumberFormat::from_locale_name("en_US"),
      qrm::NumberFormat::from_locale_name("de_DE"), qrm::NumberFormat::from_locale_name("fr_FR"),
      qrm::NumberFormat::from_locale_name("de_CH")};
  for (const qrm::NumberFormat& format : kFormats) check(format, text);
  return 0;
}
