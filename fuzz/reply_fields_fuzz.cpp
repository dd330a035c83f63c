// Reply payloads from the device, as the commands read their fields: any
// length, any characters. Nothing may be read past the payload, and a field
// must read the same whether the payload stands alone or is followed by
// leftovers of an earlier frame (missing characters read as 0, never as
// whatever happens to follow).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "link/firmware_identity.h"
#include "link/reply_fields.h"
#include "monitor/unique_id.h"
#include "params/parameter_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string owned(reinterpret_cast<const char*>(data), size);
  const std::string_view reply(owned);
  // The same payload with an earlier frame's digits after it.
  const std::string padded = owned + std::string(600, 'F');
  const std::string_view in_buffer = std::string_view(padded).substr(0, size);

  for (std::size_t offset : {0u, 2u, 7u, 10u}) {
    for (std::size_t digits : {1u, 2u, 4u, 8u}) {
      if (qrm::reply_hex(reply, offset, digits) != qrm::reply_hex(in_buffer, offset, digits)) std::abort();
    }
  }
  std::uint32_t word = 0;
  qrm::parse_word_reply(reply, word);
  qrm::sParLimits limits;
  qrm::parse_limits_reply(reply, limits);
  std::array<std::uint32_t, 50> values{};
  qrm::parse_bulk_read_reply(reply, values);
  std::array<std::uint8_t, qrm::kBigParMaxBytes> text{};
  if (qrm::parse_big_par_reply(reply, text) > text.size()) std::abort();
  (void)qrm::firmware_version_from_reply(reply);
  (void)qrm::parse_unique_id_reply(reply);
  return 0;
}
