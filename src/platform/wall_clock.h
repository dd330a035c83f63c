#pragma once
// The time of day, local and UTC, broken down as people read it. Kept apart
// from the monotonic Clock: recorders stamp rows with the calendar time, and
// unit tests put a manual wall clock in its place to step through seconds.

#include <cstdint>

namespace qrm {

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0 to 60 (a leap second shows as 60 where the system reports one)
  int millisecond = 0;
  // How far the clock that was read stood ahead of UTC then: the zone's
  // offset for a local time (daylight-saving time included), 0 for UTC.
  int utc_offset_s = 0;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual CivilTime local_now() const = 0;
  virtual CivilTime utc_now() const = 0;
};

// The system's time of day in the process's time zone and in UTC.
WallClock& system_wall_clock();

// Milliseconds since the epoch as the local clock reads them (the UTC count
// shifted by the zone's current offset), for charts and recorders that label
// points with the local time of day.
std::int64_t local_now_ms();

// Milliseconds since the epoch, UTC.
std::int64_t utc_now_ms();

// The zone's offset from UTC, in seconds, at the instant `utc_ms` (so a time
// stamp taken before a change to daylight-saving time keeps its own offset).
std::int64_t utc_offset_s_at(std::int64_t utc_ms);

// `utc_ms` as the local clock read it then, with the offset that held then.
CivilTime local_time_at(std::int64_t utc_ms);

// `utc_ms` as the local clock read then, counted as if it were UTC.
inline std::int64_t local_ms_at(std::int64_t utc_ms) { return utc_ms + utc_offset_s_at(utc_ms) * 1000; }

}  // namespace qrm
