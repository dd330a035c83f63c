#pragma once
// The device's unique identifier, read once per connection for display: six
// 16-bit numbers shown as "0012-3A4F-0000-1C2D-0001-00FF". The label's tag
// carries the same text for the remote interface.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "link/transactions.h"

namespace qrm {

inline constexpr std::size_t kUniqueIdWords = 6;
using UniqueIdWords = std::array<std::uint16_t, kUniqueIdWords>;

// The words from the first 24 hex digits of an "?ID" reply; nothing when the
// reply is shorter or holds anything but hex digits there.
std::optional<UniqueIdWords> parse_unique_id_reply(std::string_view reply);
std::string format_unique_id(const UniqueIdWords& words);

class UniqueId {
 public:
  UniqueId(FormModel& form, Transactions& tx);

  // A failed read drops the link and leaves the display as it was.
  void UpdateUniqueId();

 private:
  Transactions& tx_;
  Control& label_UniqueId_;
};

}  // namespace qrm
