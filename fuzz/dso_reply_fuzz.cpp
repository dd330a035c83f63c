// Recorder replies from the device: the position and data parsers must take
// any payload without reading past it, accept a data reply only when its
// length is exactly what its count says, and whatever they accept must store
// into the ring without ever indexing outside it or the position table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "recorder/dso_cache.h"
#include "recorder/dso_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  (void)qrm::parse_dso_position_reply(reply);
  const auto r = qrm::parse_dso_data_reply(reply);
  if (!r) return 0;
  if (r->count > qrm::kDsoMaxSamplesPerReply) std::abort();
  if (size != qrm::kDsoDataReplyHeader + qrm::kDsoSampleDigits * r->count) std::abort();
  static qrm::DsoCache cache;
  // The channel and the read position come from the reply too, so odd ones
  // reach the cache.
  const int channel = static_cast<int>(r->next_read_pos % 9) - 1;
  for (std::uint16_t k = 0; k < r->count; ++k)
    cache.DSO_AddDataPointToCache(channel, static_cast<std::uint16_t>(r->next_read_pos + k), r->samples[k]);
  if (cache.writeIndex < 0 || cache.writeIndex >= qrm::kDsoCacheSize) std::abort();
  cache.DSO_FillFirstDateTime(1000, r->samples[0]);
  cache.DSO_AssignDateTimeToCache(2000);
  cache.DSO_FindNewestFullySetPos();
  if (cache.completeCount < 0 || cache.completeCount > qrm::kDsoCacheSize) std::abort();
  return 0;
}
