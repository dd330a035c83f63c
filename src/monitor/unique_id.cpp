#include "monitor/unique_id.h"

#include <cstdio>

#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr std::string_view kUniqueIdQuery = "?ID";
constexpr std::size_t kDigitsPerWord = 4;
constexpr int kAnyAddress = 0;  // the transactions send to the device the link talks to

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::optional<UniqueIdWords> parse_unique_id_reply(std::string_view reply) {
  if (reply.size() < kUniqueIdWords * kDigitsPerWord) return std::nullopt;
  UniqueIdWords words{};
  for (std::size_t w = 0; w < kUniqueIdWords; ++w) {
    std::uint16_t value = 0;
    for (std::size_t d = 0; d < kDigitsPerWord; ++d) {
      const char c = reply[w * kDigitsPerWord + d];
      if (!is_hex_digit(c)) return std::nullopt;
      value = static_cast<std::uint16_t>(value * 16 + HEXtoNr(c));
    }
    words[w] = value;
  }
  return words;
}

std::string format_unique_id(const UniqueIdWords& w) {
  char text[kUniqueIdWords * 5];
  std::snprintf(text, sizeof text, "%04X-%04X-%04X-%04X-%04X-%04X", static_cast<unsigned>(w[0]),
                static_cast<unsigned>(w[1]), static_cast<unsigned>(w[2]), static_cast<unsigned>(w[3]),
                static_cast<unsigned>(w[4]), static_cast<unsigned>(w[5]));
  return text;
}

UniqueId::UniqueId(FormModel& form, Transactions& tx)
    : tx_(tx), label_UniqueId_(form.label("label_UniqueId")) {
  if (label_UniqueId_.text().empty()) label_UniqueId_.set_text("NA");
}

void UniqueId::UpdateUniqueId() {
  // A reply too short or not hex is no answer: showing it would invent digits.
  std::optional<UniqueIdWords> words;
  if (tx_.Service_Query(kAnyAddress, kUniqueIdQuery) || !(words = parse_unique_id_reply(tx_.reply()))) {
    tx_.CommError();
    return;
  }
  const std::string text = format_unique_id(*words);
  label_UniqueId_.set_text(text);
  label_UniqueId_.set_tag(text);
}

}  // namespace qrm
