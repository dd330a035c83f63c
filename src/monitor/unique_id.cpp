#include "monitor/unique_id.h"

#include <cstdio>

#include "link/reply_fields.h"

namespace qrm {

namespace {

constexpr std::string_view kUniqueIdQuery = "?ID";
constexpr std::size_t kDigitsPerWord = 4;
constexpr int kAnyAddress = 0;  // the transactions send to the device the link talks to

}  // namespace

std::optional<UniqueIdWords> parse_unique_id_reply(std::string_view reply) {
  // Digits the reply lacks, or that are no hex digits, read as 0 like every
  // reply field.
  UniqueIdWords words{};
  for (std::size_t w = 0; w < kUniqueIdWords; ++w)
    words[w] = static_cast<std::uint16_t>(reply_hex(reply, w * kDigitsPerWord, kDigitsPerWord));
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
