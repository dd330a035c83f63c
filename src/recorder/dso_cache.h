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
// Times are UTC milliseconds since the epoch; they become local times (or
// ISO 8601 with the zone's offset) only where they are shown or written, so
// a change to or from daylight-saving time neither repeats an hour nor
// disturbs the time base.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "recorder/dso_time_base.h"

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

struct sDSO_CachePoint {
  bool timeSet = false;
  std::int64_t time = 0;  // UTC, ms since the epoch
  std::int32_t id = -1;   // device position 0..65535; -1: empty slot
  // The position counted on across the 16-bit wrap, so gaps and distances
  // between sets are plain differences.
  std::int64_t index = 0;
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
  std::int64_t time_ms = 0;  // UTC, ms since the epoch
  std::int32_t id = -1;
  std::array<double, kDsoChannels> value{};
};

class DsoCache {
 public:
  DsoCache();

  // Stores one sample of channel Inst (1 to 6) at device position id. Returns
  // false (and stores nothing) for a channel outside 1 to 6.
  bool DSO_AddDataPointToCache(int Inst, std::uint16_t id, float data);
  // Establishes the time base when it is not set yet and there are sets: at
  // the anchor given by anchor_at() if there is one, else the newest set gets
  // now; every set present is stamped from its position, one period apart. A
  // period of 0 (control speed unknown) sets nothing; the sets wait.
  void DSO_FillFirstDateTime(std::int64_t now_ms, double nominal_period_s);
  // Tells the time base when the newest set arrived, and stamps the sets
  // added since the last batch from their positions once there are at least
  // 10 of them. Returns true when a batch was stamped.
  bool DSO_AssignDateTimeToCache(std::int64_t now_ms);
  // The device said at `time_ms` that it records `position` next: the time
  // base, when it is next established, runs through that point.
  void anchor_at(std::uint16_t position, std::int64_t time_ms) { pending_anchor_ = {position, time_ms}; }
  // The device's positions started again (it restarted): new sets are not
  // counted on from the old ones.
  void forget_positions() { newest_index_.reset(); }
  // The next set to arrive is the one at `position`: where the cache holds
  // no set yet, positions are counted on from there.
  void expect_position(std::uint16_t position) {
    if (!newest_index_) newest_index_ = std::int64_t{position} - 1;
  }
  // The index the set at `position` gets when it is stored next.
  std::int64_t index_of(std::uint16_t position) const;
  // Index of the newest set stored, if any since the start or a restart.
  const std::optional<std::int64_t>& newest_index() const { return newest_index_; }
  const DsoTimeBase& time_base() const { return time_base_; }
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
  std::int64_t baseTime = 0;  // UTC, ms since the epoch: the anchor's time
  double timeStep = 0.0;      // seconds: the time base's period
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
  std::optional<std::int64_t> newest_index_;
  std::optional<std::int64_t> observed_index_;
  struct Anchor {
    std::uint16_t position;
    std::int64_t time_ms;
  };
  std::optional<Anchor> pending_anchor_;
  DsoTimeBase time_base_;
};

}  // namespace qrm
