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

// The step follows the span on view; below a minute the labels carry
// seconds, and no two ticks of one view ever read the same.
TEST(ChartTimeTicks, StepAndLabelFollowTheSpanOnView) {
  struct Case {
    std::size_t points;  // on view, at two a second
    int max_ticks;
    std::int64_t step;
    std::size_t label_length;
  };
  constexpr Case kCases[] = {
      {20, 10, 1'000, 8},         // 10 s
      {240, 10, 15'000, 8},       // the 2-minute window that read "07:14" everywhere
      {1200, 10, kMinute, 5},     // the default 10 minutes
      {1200, 4, 5 * kMinute, 5},  // a narrow chart takes fewer, coarser ticks
      {43200, 10, kHour, 5},      // six hours
      {50400, 2, 4 * kHour, 5},   // seven hours on a very narrow chart
  };
  const std::int64_t start = 7 * kHour + 14 * kMinute + 3'250;
  for (const Case& c : kCases) {
    const auto times = samples(start, c.points);
    const auto span = times.back() - times.front();
    EXPECT_EQ(chart_time_step(span, c.max_ticks), c.step) << c.points;
    const auto ticks = chart_time_ticks(times, 0, times.size() - 1, c.max_ticks);
    ASSERT_FALSE(ticks.empty()) << c.points;
    EXPECT_LE(ticks.size(), static_cast<std::size_t>(c.max_ticks) + 1) << c.points;
    const auto l = labels(ticks);
    EXPECT_EQ(std::set<std::string>(l.begin(), l.end()).size(), l.size()) << c.points << ": repeated label";
    for (const ChartTimeTick& t : ticks) {
      EXPECT_EQ(t.label.size(), c.label_length) << c.points << " " << t.label;
      // Each tick is the first point at or past its round time.
      EXPECT_GE(times[t.position] % c.step, 0);
      EXPECT_LT(times[t.position] % c.step, 500) << t.label;
    }
  }
}

TEST(ChartTimeTicks, TwoMinuteViewLabelsTheQuarterMinutes) {
  const auto times = samples(7 * kHour + 14 * kMinute, 240);
  const auto ticks = chart_time_ticks(times, 0, times.size() - 1, 10);
  EXPECT_EQ(labels(ticks), (std::vector<std::string>{"07:14:00", "07:14:15", "07:14:30", "07:14:45",
                                                     "07:15:00", "07:15:15", "07:15:30", "07:15:45"}));
  EXPECT_EQ(ticks.front().position, 0u);
  EXPECT_EQ(ticks[1].position, 30u);
}

TEST(ChartTimeTicks, OnlyTheViewGetsTicksAndEdgesAreSafe) {
  const auto times = samples(23 * kHour + 59 * kMinute + 50'000, 60);  // across midnight
  const auto ticks = chart_time_ticks(times, 10, 40, 10);
  ASSERT_FALSE(ticks.empty());
  for (const ChartTimeTick& t : ticks) {
    EXPECT_GE(t.position, 10u);
    EXPECT_LE(t.position, 40u);
  }
  EXPECT_EQ(labels(chart_time_ticks(times, 0, 59, 6)).front(), "23:59:50");
  EXPECT_EQ(labels(chart_time_ticks(times, 0, 59, 6)).back(), "00:00:15");
  EXPECT_TRUE(chart_time_ticks({}, 0, 10, 10).empty());
  EXPECT_TRUE(chart_time_ticks(times, 70, 80, 10).empty());
  EXPECT_FALSE(chart_time_ticks(times, 50, 500, 10).empty()) << "a view past the newest point";
  EXPECT_EQ(chart_time_label(-1'000, true), "23:59:59");
}

}  // namespace
}  // namespace qrm
