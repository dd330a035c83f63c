#include "monitor/chart_time_ticks.h"

#include <algorithm>
#include <cstdio>

namespace qrm {

namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kMsPerMinute = 60'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Whether every two neighbouring ticks lie far enough apart for their labels.
bool labels_fit(const std::vector<ChartTimeTick>& ticks, double room) {
  for (std::size_t i = 1; i < ticks.size(); ++i)
    if (static_cast<double>(ticks[i].position - ticks[i - 1].position) < room) return false;
  return true;
}

}  // namespace

std::string chart_time_label(std::int64_t local_ms, bool seconds) {
  std::int64_t of_day = local_ms % kMsPerDay;
  if (of_day < 0) of_day += kMsPerDay;
  const auto s = of_day / 1000;
  char text[16];
  if (seconds)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  else
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60));
  return text;
}

std::vector<ChartTimeTick> chart_time_ticks_of_step(std::span<const std::int64_t> times, std::size_t first,
                                                    std::size_t last, std::int64_t step) {
  std::vector<ChartTimeTick> ticks;
  if (times.empty() || first >= times.size()) return ticks;
  last = std::min(last, times.size() - 1);
  if (last < first) return ticks;
  const bool seconds = step < kMsPerMinute;
  // A point is a tick when it is the first one past a multiple of the step;
  // the point before it (on view or not) tells.
  std::int64_t previous = first > 0 ? floor_div(times[first - 1], step) : floor_div(times[first] - 1, step);
  for (std::size_t i = first; i <= last; ++i) {
    const std::int64_t bucket = floor_div(times[i], step);
    if (bucket != previous) ticks.push_back({i, chart_time_label(bucket * step, seconds)});
    previous = bucket;
  }
  return ticks;
}

ChartTimeTicks chart_time_ticks(std::span<const std::int64_t> times, std::size_t first, std::size_t last,
                                const ChartTimeAxisSpace& space) {
  ChartTimeTicks out;
  if (times.empty() || first >= times.size()) return out;
  last = std::min(last, times.size() - 1);
  if (last < first) return out;
  const double pixels_per_point = std::max(space.pixels_per_point, 1e-9);
  // Times may step back (a clock change); the span counts what is on view.
  const auto [lo, hi] = std::minmax_element(times.begin() + static_cast<std::ptrdiff_t>(first),
                                            times.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  const double pixels = static_cast<double>(last - first + 1) * pixels_per_point;
  for (std::int64_t step : kChartTimeSteps) {
    const bool seconds = step < kMsPerMinute;
    const double label = seconds ? space.label_with_seconds : space.label_without_seconds;
    const double room_pixels = label + space.gap;
    // Cheap first: a step whose ticks on average would not fit cannot fit.
    if (static_cast<double>(*hi - *lo) / static_cast<double>(step) * room_pixels > pixels) continue;
    std::vector<ChartTimeTick> ticks = chart_time_ticks_of_step(times, first, last, step);
    if (!labels_fit(ticks, room_pixels / pixels_per_point)) continue;
    if (ticks.empty()) break;  // no round time on view: coarser steps have none either
    out.ticks = std::move(ticks);
    out.seconds = seconds;
    return out;
  }
  if (*hi - *lo < kChartTimeSteps[std::size(kChartTimeSteps) - 1]) {
    // The samples on view cross no round time that has room (the first
    // seconds of a long window): one label tells when they begin.
    out.ticks.push_back({first, chart_time_label(times[first], true)});
    out.seconds = true;
    return out;
  }
  // Even the coarsest step is too fine (hours of samples in a few pixels):
  // its ticks, thinned to those that fit.
  const std::int64_t coarsest = kChartTimeSteps[std::size(kChartTimeSteps) - 1];
  const double room = (space.label_without_seconds + space.gap) / pixels_per_point;
  for (ChartTimeTick& tick : chart_time_ticks_of_step(times, first, last, coarsest))
    if (out.ticks.empty() || static_cast<double>(tick.position - out.ticks.back().position) >= room)
      out.ticks.push_back(std::move(tick));
  return out;
}

}  // namespace qrm
