#pragma once
// Where the live chart's time axis gets its ticks. Points sit at their
// number, one per sample, and each carries the local time it was sampled at;
// the ticks go where the time of day crosses a round step. The step is the
// finest round one whose labels fit the room they have on screen: the room
// is counted in pixels between the ticks' points, so a ten-minute window
// that holds one minute of samples gets as few labels as its short stretch
// of axis takes, and no two labels ever overlap; samples that cross no
// round time with room get one label at their start. Labels show seconds
// whenever the step is below a minute, so ticks never repeat the same
// "HH:mm".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrm {

struct ChartTimeTick {
  std::size_t position;  // held position of the first point past the round time
  std::string label;     // "HH:mm:ss" or "HH:mm"
};

// The room on screen, in pixels.
struct ChartTimeAxisSpace {
  double pixels_per_point = 1;      // between two neighbouring points
  double label_with_seconds = 48;   // what "HH:mm:ss" takes
  double label_without_seconds = 30;  // what "HH:mm" takes
  double gap = 10;                  // at least this much between two labels
};

struct ChartTimeTicks {
  std::vector<ChartTimeTick> ticks;
  bool seconds = false;  // the labels read "HH:mm:ss"
};

// The round steps the chart chooses from, in milliseconds.
inline constexpr std::int64_t kChartTimeSteps[] = {
    1'000,   2'000,   5'000,   10'000,    15'000,    30'000,    60'000,     120'000,
    300'000, 600'000, 900'000, 1'800'000, 3'600'000, 7'200'000, 14'400'000, 28'800'000,
};

// `times` holds the local time of day (ms since the epoch) of every held
// point; positions first..last (inclusive) are on view.
ChartTimeTicks chart_time_ticks(std::span<const std::int64_t> times, std::size_t first, std::size_t last,
                                const ChartTimeAxisSpace& space);

// The ticks of one step, before any check of their room.
std::vector<ChartTimeTick> chart_time_ticks_of_step(std::span<const std::int64_t> times, std::size_t first,
                                                    std::size_t last, std::int64_t step);

// "HH:mm:ss" of a local time (ms since the epoch), or "HH:mm" without seconds.
std::string chart_time_label(std::int64_t local_ms, bool seconds);

}  // namespace qrm
