#include "monitor/chart_time_ticks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qrm {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kMinute = 60'000;

// Samples every 500 ms from a local time of day.
std::vector<std::int64_t> samples(std::int64_t start_ms, std::size_t count) {
  std::vector<std::int64_t> t(count);
  for (std::size_t i = 0; i < count; ++i) t[i] = start_ms + static_cast<std::int64_t>(i) * 500;
  return t;
}

// The ticks of a view, as labels.
std::vector<std::string> labels(const std::vector<ChartTimeTick>& ticks) {
  std::vector<std::string> out;
  for (const ChartTimeTick& t : ticks) out.push_back(t.label);
  return out;
}

// The room of an axis `axis_pixels` wide that shows `view_points`
// positions, with labels of a 9-pixel-digit font.
ChartTimeAxisSpace space_of(double axis_pixels, double view_points) {
  ChartTimeAxisSpace space;
  space.pixels_per_point = axis_pixels / view_points;
  space.label_with_seconds = 8 * 9;
  space.label_without_seconds = 5 * 9;
  space.gap = 14;
  return space;
}

// Whatever the span, the points held, the view and the width: no two labels
// overlap, none repeats, and the format matches the step, finest first.
TEST(ChartTimeTicks, LabelsNeverOverlapAtAnySpanPointCountOrWidth) {
  struct Case {
    std::size_t points;       // held and on view, at two a second
    double view_points;       // positions the view is wide
    double axis_pixels;
    std::size_t fewest_ticks;  // at least this many labels
    bool seconds;
  };
  constexpr Case kCases[] = {
      {20, 20, 922, 4, true},            // 10 s filling the axis
      {240, 240, 922, 8, true},          // the 2-minute window
      {1200, 1200, 922, 5, false},       // the default 10 minutes
      {1200, 1200, 1920, 10, true},      // the same, wider: half minutes
      {1200, 1200, 300, 2, false},       // a narrow chart takes coarser ticks
      {120, 1200, 922, 1, false},        // a minute of samples in a 10-minute window
      {120, 1200, 1920, 2, true},        // the same, wider: it piled up at the left edge
      {360, 1200, 922, 2, false},        // 3 minutes in 10: still collided
      {360, 1200, 1920, 3, true},
      {2, 1200, 922, 1, true},           // the first second: its start is labelled
      {43200, 43200, 922, 5, false},     // six hours
      {50400, 50400, 922, 3, false},     // the full chart
      {50400, 50400, 120, 1, false},     // hours in a few pixels: thinned
  };
  const std::int64_t start = 16 * kHour + 26 * kMinute + 3'250;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.points << " points in " << c.view_points << " at " << c.axis_pixels
                                      << " px");
    const auto times = samples(start, c.points);
    const ChartTimeAxisSpace space = space_of(c.axis_pixels, c.view_points);
    const ChartTimeTicks found = chart_time_ticks(times, 0, times.size() - 1, space);
    EXPECT_EQ(found.seconds, c.seconds);
    EXPECT_GE(found.ticks.size(), c.fewest_ticks);
    const double label = found.seconds ? space.label_with_seconds : space.label_without_seconds;
    for (std::size_t i = 1; i < found.ticks.size(); ++i) {
      const double apart =
          static_cast<double>(found.ticks[i].position - found.ticks[i - 1].position) * space.pixels_per_point;
      EXPECT_GE(apart, label + space.gap) << found.ticks[i - 1].label << " and " << found.ticks[i].label;
    }
    const auto l = labels(found.ticks);
    EXPECT_EQ(std::set<std::string>(l.begin(), l.end()).size(), l.size()) << "repeated label";
    for (const ChartTimeTick& t : found.ticks) EXPECT_EQ(t.label.size(), c.seconds ? 8u : 5u) << t.label;
  }
}

// The finest step that fits is taken: twice the room per label never gives
// more labels, and labels sit on the first point past their round time.
TEST(ChartTimeTicks, TheFinestStepThatFitsIsTaken) {
  const auto times = samples(7 * kHour + 14 * kMinute + 3'250, 1200);
  const ChartTimeTicks wide = chart_time_ticks(times, 0, 1199, space_of(1920, 1200));
  const ChartTimeTicks narrow = chart_time_ticks(times, 0, 1199, space_of(960, 1200));
  EXPECT_GE(wide.ticks.size(), narrow.ticks.size());
  EXPECT_EQ(labels(wide.ticks).front(), "07:14:30");
  for (const ChartTimeTick& t : wide.ticks) EXPECT_LT(times[t.position] % 30'000, 500) << t.label;
}

TEST(ChartTimeTicks, TwoMinuteViewLabelsTheQuarterMinutes) {
  const auto times = samples(7 * kHour + 14 * kMinute, 240);
  const auto ticks = chart_time_ticks(times, 0, times.size() - 1, space_of(922, 240)).ticks;
  EXPECT_EQ(labels(ticks), (std::vector<std::string>{"07:14:00", "07:14:15", "07:14:30", "07:14:45",
                                                     "07:15:00", "07:15:15", "07:15:30", "07:15:45"}));
  EXPECT_EQ(ticks.front().position, 0u);
  EXPECT_EQ(ticks[1].position, 30u);
}

TEST(ChartTimeTicks, OnlyTheViewGetsTicksAndEdgesAreSafe) {
  const auto times = samples(23 * kHour + 59 * kMinute + 50'000, 60);  // across midnight
  const auto ticks = chart_time_ticks_of_step(times, 10, 40, 5'000);
  ASSERT_FALSE(ticks.empty());
  for (const ChartTimeTick& t : ticks) {
    EXPECT_GE(t.position, 10u);
    EXPECT_LE(t.position, 40u);
  }
  EXPECT_EQ(labels(chart_time_ticks_of_step(times, 0, 59, 5'000)).front(), "23:59:50");
  EXPECT_EQ(labels(chart_time_ticks_of_step(times, 0, 59, 5'000)).back(), "00:00:15");
  EXPECT_TRUE(chart_time_ticks({}, 0, 10, space_of(922, 60)).ticks.empty());
  EXPECT_TRUE(chart_time_ticks(times, 70, 80, space_of(922, 60)).ticks.empty());
  EXPECT_FALSE(chart_time_ticks(times, 50, 500, space_of(922, 60)).ticks.empty()) << "a view past the newest point";
  EXPECT_EQ(chart_time_label(-1'000, true), "23:59:59");
}

}  // namespace
}  // namespace qrm
