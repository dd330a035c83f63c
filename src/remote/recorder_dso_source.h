/*
 * Copies the values of the newest cached recorder points into the caller's span, asking the cache
 * for no more than the span has room for.
 */
#pragma once
// The fast recorder's cache as the remote interface reads it.

#include <vector>

#include "recorder/dso_cache.h"
#include "remote/dso_source.h"

namespace qrm {

class RecorderDsoSource final : public DsoSource {
 public:
  explicit RecorderDsoSource(const DsoCache& cache) : cache_(cache) {}

  std::size_t DSO_GetNewestData(std::span<DsoSampleSet> out) override {
    const std::int32_t n = cache_.DSO_GetNewestData(points_, static_cast<std::int32_t>(out.size()));
    for (std::int32_t i = 0; i < n; ++i)
      out[static_cast<std::size_t>(i)] = points_[static_cast<std::size_t>(i)]->value;
    // A negative count skips the loop and becomes 0 instead of wrapping to a huge size.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  const DsoCache& cache_;
  std::vector<const sDSO_CachePoint*> points_;
};

}  // namespace qrm
