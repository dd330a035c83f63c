#pragma once
// The fast recorder's ring cache on the PC: the newest 11000 sample sets of
// the device's six recorder channels, each set named by the device's 16-bit
// position and time-stamped on the PC's clock.
//
// A sample is matched to its set through a table from position to slot that
// is kept in step with the ring, so storing one costs the same whether the
// cache is empty or full. Nothing a caller passes can index outside the ring
// or the table: channels outside 1 to 6 are refused, positions are 16 bits.
//
// Times are local wall-clock times as milliseconds since the epoch (the local
// time of day counted as if it were UTC), so formatting them needs no time
// zone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace qrm {

inline constexpr int kDsoChannels = 6;
inline constexpr std::int32_t kDsoCacheSize = 11000;
inline constexpr std::size_t kDsoPositions = 65536;
// The recorder's value numbers: its position and data (queried with "?RS"),
// and the record mode that the remote interface writes.
inline constexpr std::uint16_t kDsoRecorderId = 52310;
inline constexpr std::uint16_t kDsoRecordModeId = 52309;
// Time stamps are assigned in batches of at least this many new sets.
inline constexpr std::int32_t kDsoStampBatch = 10;
// The share of the observed per-set error that corrects the period per batch.
inline constexpr double kDsoPeriodCorrection = 0.01;

struct sDSO_CachePoint {
  bool timeSet = false;
  std::int64_t time = 0;  // local time, ms since the epoch
  std::int32_t id = -1;   // device position 0..65535; -1: empty slot
  std::array<float, kDsoChannels> value{nanf(), nanf(), nanf(), nanf(), nanf(), nanf()};
  std::array<bool, kDsoChannels> valid{};
  // Number of the set since the program started (counts every new set, never
  // reset), so a reader can tell a slot it has seen from one overwritten since.
  std::uint64_t serial = 0;

  bool complete() const {
    if (!timeSet) return false;
    for (bool v : valid)
      if (!v) return false;
    return true;
  }
  static constexpr float nanf() { return std::numeric_limits<float>::quiet_NaN(); }
};

// A copy of one set for readers outside the recorder (the remote interface):
// NaN for a sample that has not arrived.
struct DsoSet {
  std::int64_t time_ms = 0;  // local time, ms since the epoch
  std::int32_t id = -1;
  std::array<double, kDsoChannels> value{};
};

class DsoCache {
 public:
  DsoCache();

  // Stores one sample of channel Inst (1 to 6) at device position id. Returns
  // false (and stores nothing) for a channel outside 1 to 6.
  bool DSO_AddDataPointToCache(int Inst, std::uint16_t id, float data);
  // Establishes the time base when it is not set yet and there are sets: the
  // newest set gets now, the older ones follow one period apart before it. A
  // period of 0 (control speed unknown) sets nothing; the sets wait.
  void DSO_FillFirstDateTime(std::int64_t now_ms, double nominal_period_s);
  // Stamps the sets added since the last batch once there are at least 10 of
  // them, correcting the period by 1 % of the observed per-set error. Returns
  // true when a batch was stamped.
  bool DSO_AssignDateTimeToCache(std::int64_t now_ms);
  // Updates endIndex and completeCount.
  void DSO_FindNewestFullySetPos();
  void DSO_ClearCache();
  // References to the newest complete sets, oldest first, in point (resized);
  // returns their number: the smaller of nrOfRequested and completeCount. A
  // request for more sets than the cache holds is clipped to what it holds.
  // The references are valid until the next recorder step.
  std::int32_t DSO_GetNewestData(std::vector<const sDSO_CachePoint*>& point,
                                 std::int32_t nrOfRequested) const;
  // The newest at most `max` complete sets as copies, oldest first, into out
  // (replaced); returns their number.
  std::size_t newest_sets(std::size_t max, std::vector<DsoSet>& out) const;

  const sDSO_CachePoint& at(std::int32_t slot) const { return points[static_cast<std::size_t>(slot)]; }
  // Slot holding the set of position id, or -1.
  std::int32_t slot_of(std::uint16_t id) const { return slot_of_id_[id]; }
  // Sets created since the program started.
  std::uint64_t sets_created() const { return sets_created_; }
  static std::int32_t wrap(std::int64_t slot) {
    const std::int64_t m = slot % kDsoCacheSize;
    return static_cast<std::int32_t>(m < 0 ? m + kDsoCacheSize : m);
  }

  // --- the cache's fields, as the recorder's steps use them ------------------------
  bool csvFormulaPending = false;
  std::int32_t csvLineCount = 0;
  bool timeBaseSet = false;
  std::int64_t baseTime = 0;  // local time, ms since the epoch
  double timeStep = 0.0;      // seconds
  double timeOffset = 0.0;    // seconds from baseTime to the last stamped set
  std::int32_t completeCount = 0;
  std::int32_t writeIndex = 0;
  bool wrapped = false;
  std::int32_t stampIndex = 0;
  std::int32_t csvIndex = 0;
  std::int32_t endIndex = 0;
  std::vector<sDSO_CachePoint> points;

 private:
  // Slot of each position's set; -1 where no slot holds it. Slots fit in 16 bits.
  std::vector<std::int16_t> slot_of_id_;
  std::uint64_t sets_created_ = 0;
};

}  // namespace qrm
