#include "monitor/chart_time_ticks.h"

#include <algorithm>
#include <cstdio>

namespace qrm {

namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kMsPerMinute = 60'000;
constexpr int kFewestTicks = 2;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t chart_time_step(std::int64_t span_ms, int max_ticks) {
  max_ticks = std::max(max_ticks, kFewestTicks);
  for (std::int64_t step : kChartTimeSteps)
    if (span_ms / step < max_ticks) return step;
  return kChartTimeSteps[std::size(kChartTimeSteps) - 1];
}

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

std::vector<ChartTimeTick> chart_time_ticks(std::span<const std::int64_t> times, std::size_t first,
                                            std::size_t last, int max_ticks) {
  std::vector<ChartTimeTick> ticks;
  if (times.empty() || first >= times.size()) return ticks;
  last = std::min(last, times.size() - 1);
  if (last < first) return ticks;
  // Times may step back (a clock change); the span counts what is on view.
  const auto [lo, hi] = std::minmax_element(times.begin() + static_cast<std::ptrdiff_t>(first),
                                            times.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  const std::int64_t step = chart_time_step(*hi - *lo, max_ticks);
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

}  // namespace qrm
