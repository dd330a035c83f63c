/*
 * Judges the device's firmware from its replies. A version query yields a payload whose hex digits
 * become a number in hundredths; that number is sorted into a verdict, and a refused verdict gets
 * its text for the user. No state is kept between calls.
 */
#include "link/firmware_identity.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "link/reply_fields.h"
#include "link/transactions.h"
#include "protocol/frame_codec.h"

namespace qrm {

// The tests rely on their rising order: 69 is TooOld, 70 to 419 UpdateOnly, 420 to 429 Accepted,
// 430 TooNew.
FirmwareVerdict classify_firmware_version(std::uint32_t version) {
  if (version < kUpdateOnlyVersionMin) return FirmwareVerdict::TooOld;
  if (version < kServiceVersionMin) return FirmwareVerdict::UpdateOnly;
  if (version <= kServiceVersionMax) return FirmwareVerdict::Accepted;
  return FirmwareVerdict::TooNew;
}

bool identification_matches(std::string_view reply_payload) {
  // substr clamps to the payload's length, so a short reply simply compares unequal.
  return reply_payload.substr(0, kExpectedIdentification.size()) == kExpectedIdentification;
}

std::uint32_t firmware_version_from_reply(std::string_view reply_payload) {
  constexpr std::size_t kVersionDigits = 4;
  // "01A4" gives 0x01A4 = 420, version 4.20.
  return reply_hex(reply_payload, 0, kVersionDigits);
}

std::optional<std::uint32_t> query_firmware_version(Transactions& tx) {
  constexpr std::string_view kVersionQuery = "?VI";
  // True means failure here, an error reply included.
  if (tx.Service_Query(0, kVersionQuery)) return std::nullopt;
  return firmware_version_from_reply(tx.reply());
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring the length uses up an argument list, so it works on a copy and args stays fresh for
  // the second pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  // A formatting error (negative) or empty result leaves the string empty.
  if (n > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

std::string firmware_version_message(FirmwareVerdict verdict, std::uint32_t version) {
  const double shown = version / 100.0;
  switch (verdict) {
    case FirmwareVerdict::Accepted:
      return {};
    case FirmwareVerdict::UpdateOnly:
      return format_text(
          "The Device Firmware V %02.2f is too old. Please update the Device Firmware by using "
          "this Software or use an older Service Software version!",
          shown);
    case FirmwareVerdict::TooOld:
      return format_text(
          "The Device Firmware V %02.2f is too old. Please use an older Service Software version!", shown);
    case FirmwareVerdict::TooNew:
      return format_text(
          "The Device Firmware V %02.2f is too new. Please use an newer Service Software version!", shown);
  }
  return {};
}

}  // namespace qrm
