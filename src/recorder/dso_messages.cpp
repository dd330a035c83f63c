/*
 * Builds the recorder's request payloads as text and decodes the replies, keeping no state between
 * calls. Both requests start from one shared head, and both parsers read fixed-width hex fields
 * through one reader. A parser yields a whole decoded reply or nothing.
 */
#include "recorder/dso_messages.h"

#include "protocol/frame_codec.h"
#include "recorder/dso_cache.h"

namespace qrm {

namespace {

constexpr std::string_view kRecorderQuery = "?RS";
constexpr std::uint8_t kOperationPosition = 0;
constexpr std::uint8_t kOperationData = 1;
constexpr std::uint8_t kPositionChannel = 1;

// Reads `digits` hex digits at `at`; nothing when one is not a hex digit.
std::optional<std::uint32_t> hex_at(std::string_view s, std::size_t at, std::size_t digits) {
  if (at + digits > s.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = s[i];
    std::uint32_t d = 0;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    // Earlier digits move up four bits: "0032" gives 3, then 3 * 16 + 2 = 50. Eight digits fill
    // the 32 bits; a ninth would push the first out.
    v = (v << 4) | d;
  }
  return v;
}

std::string request_head(std::uint8_t channel, std::uint8_t operation) {
  std::string p(kRecorderQuery);
  append_ui_hex(p, kDsoRecorderId);
  append_uc_hex(p, channel);
  append_uc_hex(p, operation);
  return p;
}

}  // namespace

std::string dso_position_request() { return request_head(kPositionChannel, kOperationPosition); }

std::string dso_data_request(int channel, std::uint16_t read_pos) {
  std::string p = request_head(static_cast<std::uint8_t>(channel), kOperationData);
  append_ui_hex(p, read_pos);
  append_ui_hex(p, kDsoMaxSamplesPerReply);
  return p;
}

std::optional<std::uint16_t> parse_dso_position_reply(std::string_view reply) {
  // hex_at ignores text after its digits, so the exact length is checked here.
  if (reply.size() != 4) return std::nullopt;
  const auto pos = hex_at(reply, 0, 4);
  if (!pos) return std::nullopt;
  return static_cast<std::uint16_t>(*pos);
}

std::optional<DsoDataReply> parse_dso_data_reply(std::string_view reply) {
  const auto next = hex_at(reply, 0, 4);
  const auto more = hex_at(reply, 4, 2);
  const auto count = hex_at(reply, 6, 4);
  // The bound on the count keeps the sample loop inside the fixed array.
  if (!next || !more || !count || *more > 1 || *count > kDsoMaxSamplesPerReply) return std::nullopt;
  // Two samples need 10 + 8 * 2 = 26 characters; a count of zero is valid and leaves the header
  // alone.
  if (reply.size() != kDsoDataReplyHeader + kDsoSampleDigits * *count) return std::nullopt;
  DsoDataReply r;
  r.next_read_pos = static_cast<std::uint16_t>(*next);
  r.more = *more == 1;
  r.count = static_cast<std::uint16_t>(*count);
  for (std::size_t k = 0; k < r.count; ++k) {
    const auto bits = hex_at(reply, kDsoDataReplyHeader + kDsoSampleDigits * k, kDsoSampleDigits);
    // One bad digit drops the samples already decoded too.
    if (!bits) return std::nullopt;
    r.samples[k] = float_from_bits(*bits);
  }
  return r;
}

}  // namespace qrm
