#pragma once
// The fast data recorder: six channels sampled together at the control rate
// into a ring, each sample set numbered by a 16-bit position that wraps at
// 65536. Clients ask for the current position and then fetch samples from a
// position of their own in blocks.

#include <array>
#include <cstdint>
#include <vector>

namespace qrm::sim {

inline constexpr int kRecorderChannels = 6;
inline constexpr std::uint16_t kMaxSamplesPerReply = 50;

struct RecorderBlock {
  std::uint16_t next_position = 0;
  bool more = false;
  std::vector<float> samples;
};

class Recorder {
 public:
  // The ring keeps the newest `capacity` sets (at 90 Hz the default holds
  // about three minutes).
  // `first_position` is the position of the first set recorded.
  explicit Recorder(std::size_t capacity = 16384, std::uint16_t first_position = 0);

  void record(const std::array<float, kRecorderChannels>& set);
  // Position the next set will get.
  std::uint16_t position() const { return static_cast<std::uint16_t>(first_position_ + total_); }

  // Samples of `channel` (1 to 6) from `from`, at most `max_count` and never
  // more than 50. A position older than the ring holds moves the client on to
  // the oldest held set with an empty block and the more-data flag set.
  RecorderBlock read(int channel, std::uint16_t from, std::uint16_t max_count) const;

  void clear();

 private:
  std::size_t capacity_;
  std::uint16_t first_position_;
  std::vector<std::array<float, kRecorderChannels>> ring_;
  std::uint64_t total_ = 0;  // sets recorded since the last clear
};

}  // namespace qrm::sim
