// Reply payloads as a device (or anything posing as one) may send them: the
// reply parsers must never read past the reply and never store more than
// they were given room for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "params/parameter_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  std::uint32_t word = 0;
  (void)qrm::parse_word_reply(reply, word);
  qrm::sParLimits limits{};
  (void)qrm::parse_limits_reply(reply, limits);

  std::array<std::uint32_t, qrm::kBulkReadMaxEntries> values{};
  // Every count a request could have asked for, the reply's length decides.
  const std::size_t count = size == 0 ? 0 : data[0] % (qrm::kBulkReadMaxEntries + 1);
  (void)qrm::parse_bulk_read_reply(reply, std::span(values).first(count));

  std::array<std::uint8_t, qrm::kBigParMaxBytes + 8> text{};
  const std::size_t room = size == 0 ? text.size() : data[size - 1] % (text.size() + 1);
  const std::size_t stored = qrm::parse_big_par_reply(reply, std::span(text).first(room));
  if (stored > room || stored > qrm::kBigParMaxBytes || stored > size) std::abort();
  return 0;
}
