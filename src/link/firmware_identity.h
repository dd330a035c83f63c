#pragma once
// What the tool expects of the device's firmware: its identification string
// and the version ranges it can serve, with the texts that tell the user why
// a version is refused. Both links use the same rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrm {

// Fifteen visible characters and five blanks, compared over all 20.
inline constexpr std::string_view kExpectedIdentification = "6270-QRM SW G01     ";

// Versions are counted in hundredths (420 is 4.20).
inline constexpr std::uint32_t kServiceVersionMin = 420;
inline constexpr std::uint32_t kServiceVersionMax = 429;
inline constexpr std::uint32_t kUpdateOnlyVersionMin = 70;
// The tool's own version, shown in the title.
inline constexpr double kToolVersion = 4.2;

enum class FirmwareVerdict {
  Accepted,    // normal service
  UpdateOnly,  // only a firmware update is possible
  TooOld,      // below what even the update can handle
  TooNew,
};

FirmwareVerdict classify_firmware_version(std::uint32_t version);

// True when the reply payload starts with the expected identification.
bool identification_matches(std::string_view reply_payload);

// The version from the first 4 hex digits of a "?VI" reply; a short reply
// reads its missing digits as 0 ("01A" is 0x01A0).
std::uint32_t firmware_version_from_reply(std::string_view reply_payload);

class Transactions;
// Asks the device for its firmware version; nothing when it gave no valid
// answer (the caller drops the link).
std::optional<std::uint32_t> query_firmware_version(Transactions& tx);

// The status text for a version that is not accepted; empty for one that is.
std::string firmware_version_message(FirmwareVerdict verdict, std::uint32_t version);

// printf with the device messages' formats, into a std::string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qrm
