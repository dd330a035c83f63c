#pragma once
// What the remote interface needs from the fast data recorder: the newest
// complete sample sets of its cache, oldest first. Kept to this one read so
// the remote interface does not depend on how the recorder keeps its cache.

#include <array>
#include <cstddef>
#include <span>

namespace qrm {

// Signals 1 to 6: object temperature, output current and control variable of
// channel 1, then the same three of channel 2.
inline constexpr std::size_t kDsoSignals = 6;
using DsoSampleSet = std::array<float, kDsoSignals>;

class DsoSource {
 public:
  virtual ~DsoSource() = default;
  // DSO_GetNewestData: fills `out` with the newest complete sets, at most
  // out.size(), oldest first, and returns how many; 0 when the cache holds
  // none.
  virtual std::size_t DSO_GetNewestData(std::span<DsoSampleSet> out) = 0;
};

// A recorder whose cache is always empty.
class EmptyDsoSource final : public DsoSource {
 public:
  std::size_t DSO_GetNewestData(std::span<DsoSampleSet>) override { return 0; }
};

}  // namespace qrm
