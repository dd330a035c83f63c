#pragma once
// Where the live chart's time axis gets its ticks. Points sit at their
// number, one per sample, and each carries the local time it was sampled at;
// the ticks go where the time of day crosses a round step, and the step
// follows the span on view: seconds for a view of a minute or two, minutes
// and hours for longer ones. Labels show seconds whenever the step is below
// a minute, so ticks never repeat the same "HH:mm".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrm {

struct ChartTimeTick {
  std::size_t position;  // held position of the first point past the round time
  std::string label;     // "HH:mm:ss" or "HH:mm"
};

// The round steps the chart chooses from, in milliseconds.
inline constexpr std::int64_t kChartTimeSteps[] = {
    1'000,   2'000,   5'000,   10'000,    15'000,    30'000,    60'000,     120'000,
    300'000, 600'000, 900'000, 1'800'000, 3'600'000, 7'200'000, 14'400'000, 28'800'000,
};

// `times` holds the local time of day (ms since the epoch) of every held
// point; positions first..last (inclusive) are on view. At most `max_ticks`
// ticks (at least two are asked for).
std::vector<ChartTimeTick> chart_time_ticks(std::span<const std::int64_t> times, std::size_t first,
                                            std::size_t last, int max_ticks);

// The step chart_time_ticks uses for a span of `span_ms` with `max_ticks`.
std::int64_t chart_time_step(std::int64_t span_ms, int max_ticks);

// "HH:mm:ss" of a local time (ms since the epoch), or "HH:mm" without seconds.
std::string chart_time_label(std::int64_t local_ms, bool seconds);

}  // namespace qrm
