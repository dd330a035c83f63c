#include "recorder/dso_time_base.h"

#include <algorithm>
#include <cmath>

namespace qrm {

void DsoTimeBase::anchor(std::int64_t index, std::int64_t time_ms, double nominal_period_s) {
  if (!(nominal_period_s > 0.0) || !std::isfinite(nominal_period_s)) return;
  anchored_ = true;
  ref_index_ = index;
  ref_ms_ = static_cast<double>(time_ms);
  nominal_ms_ = period_ms_ = nominal_period_s * 1000.0;
  newest_seen_ = index;
  window_arrivals_ = 0;
  reference_ms_.reset();
  last_min_ms_.reset();
}

void DsoTimeBase::reset() {
  anchored_ = false;
  period_ms_ = nominal_ms_ = 0.0;
  window_arrivals_ = 0;
  reference_ms_.reset();
  last_min_ms_.reset();
}

double DsoTimeBase::line_ms(std::int64_t index) const {
  return ref_ms_ + static_cast<double>(index - ref_index_) * period_ms_;
}

std::int64_t DsoTimeBase::stamp(std::int64_t index) {
  std::int64_t ms = std::llround(line_ms(index));
  if (floor_ms_ && ms < *floor_ms_) ms = *floor_ms_;
  floor_ms_ = ms;
  newest_seen_ = std::max(newest_seen_, index);
  return ms;
}

void DsoTimeBase::observe(std::int64_t now_ms, std::int64_t index) {
  if (!anchored_) return;
  newest_seen_ = std::max(newest_seen_, index);
  const double lateness = static_cast<double>(now_ms) - line_ms(index);
  // A stall leaves no trace in the window it broke: the window starts again.
  if (window_arrivals_ > 0 && now_ms - last_arrival_ms_ > kDsoTimeWindowMaxGapMs) window_arrivals_ = 0;
  if (window_arrivals_ == 0) {
    window_start_ms_ = now_ms;
    window_min_ms_ = lateness;
  } else {
    window_min_ms_ = std::min(window_min_ms_, lateness);
  }
  ++window_arrivals_;
  last_arrival_ms_ = now_ms;
  if (now_ms - window_start_ms_ >= kDsoTimeWindowMs && window_arrivals_ >= kDsoTimeWindowMinArrivals)
    close_window();
}

void DsoTimeBase::close_window() {
  const double envelope = window_min_ms_;
  const std::int64_t end_ms = last_arrival_ms_;
  window_arrivals_ = 0;
  if (!reference_ms_) {
    reference_ms_ = last_min_ms_ = envelope;
    last_window_end_ms_ = end_ms;
    return;
  }
  // The envelope's slope is the period's share of error; its distance from
  // where the first window put it is what that error has added up to. Both
  // are taken out together, which settles without overshoot.
  const double span_ms = static_cast<double>(std::max<std::int64_t>(1, end_ms - last_window_end_ms_));
  const double slope = (envelope - *last_min_ms_) / span_ms;
  const double drift = envelope - *reference_ms_;
  const double limit = kDsoPeriodMaxChangePerMinute * static_cast<double>(kDsoTimeWindowMs) / 60'000.0;
  const double change = std::clamp(slope + drift / kDsoDriftHorizonMs, -limit, limit);
  // The line bends at the newest set, so no stamp given or due moves.
  ref_ms_ = line_ms(newest_seen_);
  ref_index_ = newest_seen_;
  period_ms_ = std::clamp(period_ms_ * (1.0 + change), nominal_ms_ * (1.0 - kDsoPeriodMaxDeviation),
                          nominal_ms_ * (1.0 + kDsoPeriodMaxDeviation));
  last_min_ms_ = envelope;
  last_window_end_ms_ = end_ms;
}

}  // namespace qrm
