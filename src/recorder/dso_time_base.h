#pragma once
// The recorder's time base: the PC time of each sample set, worked out from
// the set's device position rather than from when it happened to arrive.
//
// The device samples at a steady rate, so a set's time is a line through an
// anchor: time = anchor time + (index - anchor index) x period. Arrival times
// only tune the period, and only through their lower envelope: a set can
// arrive late (a busy machine, a stalled tick, a slow link) but never before
// it was taken, so the earliest arrivals of a window say where the line
// should run and the late ones say nothing. The period follows that envelope
// slowly and within bounds, so a stall of any length cannot make it swing;
// sets fetched late after a stall get the times they were taken.
//
// Stamps never decrease, whatever the clock or a new anchor does: a stamp
// below the last one given is raised to it.
//
// Indexes are positions counted without the 16-bit wrap; times are UTC
// milliseconds since the epoch.

#include <cstdint>
#include <optional>

namespace qrm {

// Arrivals are judged in windows of this length; a window with fewer
// arrivals, or one broken by a gap, is not used.
inline constexpr std::int64_t kDsoTimeWindowMs = 5'000;
inline constexpr int kDsoTimeWindowMinArrivals = 5;
inline constexpr std::int64_t kDsoTimeWindowMaxGapMs = 2'000;
// The period changes by at most this share per minute, and never leaves the
// nominal period by more than kDsoPeriodMaxDeviation: a device's oscillator
// is far better than that, so anything beyond is the PC clock's trouble.
inline constexpr double kDsoPeriodMaxChangePerMinute = 0.001;
inline constexpr double kDsoPeriodMaxDeviation = 0.02;
// How soon a drift of the envelope is taken out of the line.
inline constexpr double kDsoDriftHorizonMs = 30'000.0;

class DsoTimeBase {
 public:
  // The set at `index` was taken at `time_ms`; the period starts nominal.
  // A period that is not positive leaves the time base unanchored.
  void anchor(std::int64_t index, std::int64_t time_ms, double nominal_period_s);
  // Forgets the anchor and the period; the floor of the stamps stays.
  void reset();
  bool anchored() const { return anchored_; }

  // At `now_ms` the newest set fetched is the one at `index`.
  void observe(std::int64_t now_ms, std::int64_t index);

  // The time of the set at `index`, rounded to milliseconds; never less than
  // the last stamp given.
  std::int64_t stamp(std::int64_t index);
  // The same without raising it to the floor or moving the floor.
  double line_ms(std::int64_t index) const;

  double period_s() const { return period_ms_ / 1000.0; }

 private:
  void close_window();

  bool anchored_ = false;
  std::int64_t ref_index_ = 0;
  double ref_ms_ = 0.0;
  double period_ms_ = 0.0;
  double nominal_ms_ = 0.0;
  std::optional<std::int64_t> floor_ms_;
  std::int64_t newest_seen_ = 0;

  // The window being filled.
  int window_arrivals_ = 0;
  std::int64_t window_start_ms_ = 0;
  std::int64_t last_arrival_ms_ = 0;
  double window_min_ms_ = 0.0;
  // The first window's envelope is where the line is held; the last one
  // gives the envelope's slope.
  std::optional<double> reference_ms_;
  std::optional<double> last_min_ms_;
  std::int64_t last_window_end_ms_ = 0;
};

}  // namespace qrm
