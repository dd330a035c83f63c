// Display texts come from the user's editor, from configuration files and
// from the device. The check must never read outside the text, whatever its
// brackets, numbers and length, and must agree with itself on the error
// placeholders.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "params/display_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool rejected = qrm::check_DisplayString(text);
  // A shorter length only looks at less of the text; beyond the end the text
  // reads as zero bytes.
  (void)qrm::check_DisplayString(text, size / 2);
  (void)qrm::check_DisplayString(text, size + 16);
  if (text.starts_with("{ERRMSG}") || text.starts_with("{ERRINF}")) {
    if (rejected) __builtin_trap();
  }
  return 0;
}
