#pragma once
// The recorder's messages on the control channel, as pure functions on
// payloads: the position request and reply, the data request and reply.
// The parsers check every field before it is used: a reply that is not
// exactly what was asked for is no reply.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrm {

// Samples asked for per data request, and so the most a reply may carry.
inline constexpr std::uint16_t kDsoMaxSamplesPerReply = 50;
inline constexpr std::size_t kDsoDataReplyHeader = 10;
inline constexpr std::size_t kDsoSampleDigits = 8;

struct DsoDataReply {
  std::uint16_t next_read_pos = 0;
  bool more = false;
  std::uint16_t count = 0;
  std::array<float, kDsoMaxSamplesPerReply> samples{};
};

// "?RS" CC56 01 00
std::string dso_position_request();
// "?RS" CC56 <channel> 01 <readPos> 0032
std::string dso_data_request(int channel, std::uint16_t read_pos);

// Exactly four hex digits.
std::optional<std::uint16_t> parse_dso_position_reply(std::string_view reply);
// Next read position (4 hex), more-data flag (2 hex, 0 or 1), count N (4 hex,
// at most 50), then exactly N samples of 8 hex digits.
std::optional<DsoDataReply> parse_dso_data_reply(std::string_view reply);

}  // namespace qrm
