/*
 * Files samples into a ring of sets by device position, dates the sets and hands out the newest
 * ones. DSO_AddDataPointToCache creates undated sets, DSO_FillFirstDateTime dates the first of
 * them, and DSO_AssignDateTimeToCache then dates later ones in batches. A set counts as complete
 * only once it is dated, so DSO_FindNewestFullySetPos belongs after the stamping; it sets the end
 * and the count that both readers work from.
 */
#include "recorder/dso_cache.h"

#include <algorithm>
#include <cmath>

namespace qrm {

namespace {

constexpr std::int16_t kNoSlot = -1;

}  // namespace

DsoCache::DsoCache() : points(kDsoCacheSize), slot_of_id_(kDsoPositions, kNoSlot) {}

// The first sample at a position opens a set at writeIndex, and samples of the other channels then
// find it through slot_of_id_. A repeated sample overwrites the earlier value.
bool DsoCache::DSO_AddDataPointToCache(int Inst, std::uint16_t id, float data) {
  if (Inst < 1 || Inst > kDsoChannels) return false;
  const std::size_t ch = static_cast<std::size_t>(Inst - 1);
  if (const std::int16_t slot = slot_of_id_[id]; slot != kNoSlot) {
    sDSO_CachePoint& p = points[static_cast<std::size_t>(slot)];
    p.value[ch] = data;
    p.valid[ch] = true;
    return true;
  }
  sDSO_CachePoint& p = points[static_cast<std::size_t>(writeIndex)];
  // The slot's old set leaves the ring: its position no longer names it.
  if (p.id >= 0 && slot_of_id_[static_cast<std::size_t>(p.id)] == writeIndex)
    slot_of_id_[static_cast<std::size_t>(p.id)] = kNoSlot;
  // A new set starts empty: the older set's samples must never show through
  // as this set's values.
  p = sDSO_CachePoint{};
  p.id = id;
  // The index is worked out relative to newest_index_, so this comes before that moves. A late set
  // leaves newest_index_ as it is.
  p.index = index_of(id);
  if (!newest_index_ || p.index > *newest_index_) newest_index_ = p.index;
  p.serial = ++sets_created_;
  p.value[ch] = data;
  p.valid[ch] = true;
  slot_of_id_[id] = static_cast<std::int16_t>(writeIndex);
  if (++writeIndex >= kDsoCacheSize) {
    writeIndex = 0;
    wrapped = true;
  }
  return true;
}

// With the newest index at 65534, position 3 is 5 ahead and becomes 65539; position 65530 is 65532
// ahead, which counts as 4 behind, and stays 65530.
std::int64_t DsoCache::index_of(std::uint16_t position) const {
  if (!newest_index_) return position;
  // The nearer of the two ways round the 16-bit circle: sets are stored close
  // to the newest one, a little behind it or ahead of it.
  const auto ahead = static_cast<std::uint16_t>(position - static_cast<std::uint16_t>(*newest_index_));
  return ahead < 0x8000 ? *newest_index_ + ahead : *newest_index_ - (0x10000 - ahead);
}

void DsoCache::DSO_FillFirstDateTime(std::int64_t now_ms, double nominal_period_s) {
  if (timeBaseSet || (writeIndex == 0 && !wrapped)) return;
  // Without a known period there is nothing to space the sets by (and the
  // rate shown would divide by zero); they wait until it is known.
  if (!(nominal_period_s > 0.0) || !std::isfinite(nominal_period_s)) return;
  const std::int32_t newest_slot = wrap(std::int64_t{writeIndex} - 1);
  if (pending_anchor_) {
    time_base_.anchor(index_of(pending_anchor_->position), pending_anchor_->time_ms, nominal_period_s);
    baseTime = pending_anchor_->time_ms;
  } else {
    time_base_.anchor(points[static_cast<std::size_t>(newest_slot)].index, now_ms, nominal_period_s);
    baseTime = now_ms;
  }
  pending_anchor_.reset();
  timeStep = nominal_period_s;
  // Normally the sets occupy slots 0 .. writeIndex-1; if the ring filled while
  // the period was unknown, every slot holds one, the oldest at writeIndex.
  const std::int32_t count = wrapped ? kDsoCacheSize : writeIndex;
  for (std::int32_t k = 0; k < count; ++k) {
    sDSO_CachePoint& p = points[static_cast<std::size_t>(wrap(std::int64_t{writeIndex} - count + k))];
    p.time = time_base_.stamp(p.index);
    p.timeSet = true;
  }
  timeOffset = static_cast<double>(points[static_cast<std::size_t>(newest_slot)].time - baseTime) / 1000.0;
  // The time base has just been anchored with this set present, so DSO_AssignDateTimeToCache must
  // not report it again as a new arrival.
  observed_index_ = points[static_cast<std::size_t>(newest_slot)].index;
  stampIndex = writeIndex;
  timeBaseSet = true;
}

bool DsoCache::DSO_AssignDateTimeToCache(std::int64_t now_ms) {
  if (!timeBaseSet) return false;
  // This comes before the batch test, so an arrival is reported at its own time even while the
  // stamps still wait.
  if (newest_index_ && (!observed_index_ || *newest_index_ > *observed_index_)) {
    time_base_.observe(now_ms, *newest_index_);
    observed_index_ = newest_index_;
    timeStep = time_base_.period_s();
  }
  // From stampIndex 10995 to writeIndex 6 is 11 sets. The difference is modulo 11000, so stamping
  // has to run before a whole ring of new sets builds up.
  const std::int32_t n = wrap(std::int64_t{writeIndex} - stampIndex);
  if (n < kDsoStampBatch) return false;
  for (std::int32_t k = 0; k < n; ++k) {
    sDSO_CachePoint& p = points[static_cast<std::size_t>(wrap(std::int64_t{stampIndex} + k))];
    p.time = time_base_.stamp(p.index);
    p.timeSet = true;
    timeOffset = static_cast<double>(p.time - baseTime) / 1000.0;
  }
  stampIndex = wrap(std::int64_t{stampIndex} + n);
  return true;
}

// Walks back from the newest slot past incomplete sets. In a full ring with writeIndex 3, if slots
// 2 and 1 are incomplete and slot 0 is complete, endIndex becomes 1 and completeCount 10998. Sets
// older than the one found are counted without being checked.
void DsoCache::DSO_FindNewestFullySetPos() {
  std::int32_t slot = writeIndex == 0 ? kDsoCacheSize - 1 : writeIndex - 1;
  for (std::int32_t passed = 0; passed <= kDsoCacheSize; ++passed) {
    if (points[static_cast<std::size_t>(slot)].complete()) {
      endIndex = wrap(std::int64_t{slot} + 1);
      completeCount = wrapped ? kDsoCacheSize - passed : endIndex;
      return;
    }
    slot = slot == 0 ? kDsoCacheSize - 1 : slot - 1;
  }
  completeCount = 0;
}

// Serials outlive the clearing, so readers can still compare them. newest_index_ is kept too, so
// positions go on counting from it unless forget_positions is called.
void DsoCache::DSO_ClearCache() {
  baseTime = 0;
  timeOffset = 0.0;
  timeStep = 0.0;
  timeBaseSet = false;
  time_base_.reset();
  observed_index_.reset();
  pending_anchor_.reset();
  wrapped = false;
  stampIndex = writeIndex = csvIndex = completeCount = 0;
  for (sDSO_CachePoint& p : points) {
    const std::uint64_t serial = p.serial;
    p = sDSO_CachePoint{};
    p.serial = serial;
  }
  std::fill(slot_of_id_.begin(), slot_of_id_.end(), kNoSlot);
}

// Relies on the last DSO_FindNewestFullySetPos. With endIndex 4 and 6 sets requested, it returns
// slots 10998, 10999 and 0 to 3; a negative request returns none.
std::int32_t DsoCache::DSO_GetNewestData(std::vector<const sDSO_CachePoint*>& point,
                                         std::int32_t nrOfRequested) const {
  const std::int32_t n = std::clamp(nrOfRequested, 0, completeCount);
  point.resize(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k < n; ++k)
    point[static_cast<std::size_t>(k)] =
        &points[static_cast<std::size_t>(wrap(std::int64_t{endIndex} - n + k))];
  return n;
}

std::size_t DsoCache::newest_sets(std::size_t max, std::vector<DsoSet>& out) const {
  // The minimum is taken in size_t before narrowing, so a huge max cannot overflow the 32-bit
  // count.
  const std::int32_t n = static_cast<std::int32_t>(
      std::min<std::size_t>(max, static_cast<std::size_t>(std::max(completeCount, 0))));
  out.resize(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k < n; ++k) {
    const sDSO_CachePoint& p = points[static_cast<std::size_t>(wrap(std::int64_t{endIndex} - n + k))];
    DsoSet& s = out[static_cast<std::size_t>(k)];
    s.time_ms = p.time;
    s.id = p.id;
    for (std::size_t c = 0; c < kDsoChannels; ++c)
      s.value[c] = p.valid[c] ? static_cast<double>(p.value[c]) : std::numeric_limits<double>::quiet_NaN();
  }
  return static_cast<std::size_t>(n);
}

}  // namespace qrm
