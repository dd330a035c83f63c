/*
 * Stores sample sets in a ring addressed by a running total and maps a client's wrapping 16-bit
 * position back to that total.
 */
#include "sim/recorder.h"

#include <algorithm>

namespace qrm::sim {

Recorder::Recorder(std::size_t capacity, std::uint16_t first_position)
    : capacity_(std::max<std::size_t>(capacity, 64)), first_position_(first_position), ring_(capacity_) {}

void Recorder::record(const std::array<float, kRecorderChannels>& set) {
  ring_[total_ % capacity_] = set;
  ++total_;
}

void Recorder::clear() { total_ = 0; }

RecorderBlock Recorder::read(int channel, std::uint16_t from, std::uint16_t max_count) const {
  RecorderBlock block;
  block.next_position = from;
  const std::uint16_t now = position();
  // The cast takes the difference modulo 65536, so it survives a wrap: from 65530 with now at 4
  // gives 10 waiting.
  const std::uint32_t waiting = static_cast<std::uint16_t>(now - from);
  const std::uint64_t held = std::min<std::uint64_t>(total_, capacity_);
  if (waiting > held) {
    // Too old (or ahead of what was recorded): restart at the oldest set held.
    block.next_position = static_cast<std::uint16_t>(first_position_ + total_ - held);
    block.more = held > 0;
    return block;
  }
  const std::uint32_t count = std::min<std::uint32_t>({waiting, max_count, kMaxSamplesPerReply});
  // Past the check above, waiting is at most total_, so this cannot go below zero; with total_
  // 20000 and 100 waiting it starts at set 19900.
  const std::uint64_t first = total_ - waiting;
  block.samples.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k)
    block.samples.push_back(ring_[(first + k) % capacity_][channel - 1]);
  block.next_position = static_cast<std::uint16_t>(from + count);
  block.more = waiting > count;
  return block;
}

}  // namespace qrm::sim
