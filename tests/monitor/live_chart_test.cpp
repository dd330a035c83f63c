#include "monitor/live_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>
#include <string>

#include "form/user_input.h"

namespace qrm {
namespace {

// A strict parser with "." as decimal separator; the chart never parses by
// itself, so any number format can stand in.
std::optional<double> parse_plain(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return v;
}

class LiveChartTest : public ::testing::Test {
 protected:
  LiveChartTest() : chart(form, link, parse_plain, [this] { return now_ms += 500; }), input(form) {
    link.gbServiceComOK = true;
    chart.bind(input);
    chart.ChartInit();
  }

  void set_tag(std::string_view label, std::string_view tag) { form.label(label).set_tag(tag); }
  void run(std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) chart.GraphFunctions_Run();
  }

  FormModel form;
  LinkState link;
  std::int64_t now_ms = 0;
  LiveChart chart;
  UserInput input;
};

TEST(LimitTempRange, ClampsTemperaturesAndPassesNaN) {
  struct Case {
    float in, out;
  } cases[] = {
      {1500.0f, 1000.0f}, {1000.0f, 1000.0f}, {-300.0f, -273.0f}, {-273.0f, -273.0f}, {25.5f, 25.5f}};
  for (const Case& c : cases) EXPECT_EQ(LimitTempRange(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(LimitTempRange(std::nanf(""))));
}

TEST_F(LiveChartTest, SamplesTagsClampsTemperaturesOnlyAndLeavesGapsForBadTags) {
  set_tag("label_PAR_OBJ1_TEMPERATURE", "1500");
  set_tag("label_PAR_OBJ2_TEMPERATURE", "-300");
  set_tag("label_PAR_TEC1_Act_I", "12.5");
  set_tag("label_PAR_TEC2_Act_I", "");  // device reported NaN
  set_tag("label_PAR_TEMP1_CTRL_VAR", "Typ Err");
  set_tag("label_PAR_TEMP2_CTRL_VAR", "1500");  // not a temperature: unchanged
  set_tag("label_PAR_TEMP1_NOM_RAMP_NOM", "25");
  run(1);
  ASSERT_EQ(chart.size(), 1u);
  EXPECT_EQ(chart.series(0)[0], 1000.0f);
  EXPECT_EQ(chart.series(1)[0], -273.0f);
  EXPECT_EQ(chart.series(2)[0], 12.5f);
  EXPECT_TRUE(std::isnan(chart.series(3)[0]));
  EXPECT_TRUE(std::isnan(chart.series(4)[0]));
  EXPECT_EQ(chart.series(5)[0], 1500.0f);
  EXPECT_EQ(chart.series(6)[0], 25.0f);
  EXPECT_TRUE(std::isnan(chart.series(7)[0]));  // never written
}

TEST_F(LiveChartTest, WithoutServiceLinkEverySampleIsAGapButTimeAdvances) {
  link.gbServiceComOK = false;
  set_tag("label_PAR_OBJ1_TEMPERATURE", "20");
  run(120);  // one minute
  ASSERT_EQ(chart.size(), 120u);
  for (int s = 0; s < kChartSeriesCount; ++s)
    for (float v : chart.series(s)) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(chart.times().back() - chart.times().front(), 119 * 500);
}

TEST_F(LiveChartTest, TrimsFrom50401To43200InEverySeries) {
  run(kChartPointLimit);
  EXPECT_EQ(chart.size(), kChartPointLimit);
  EXPECT_EQ(chart.first_index(), 0);
  run(1);
  EXPECT_EQ(chart.size(), kChartPointsAfterTrim);
  for (int s = 0; s < kChartSeriesCount; ++s) EXPECT_EQ(chart.series(s).size(), kChartPointsAfterTrim);
  EXPECT_EQ(chart.first_index(), 7201);
  // The next trim comes 7201 samples later.
  run(7200);
  EXPECT_EQ(chart.size(), kChartPointLimit);
  run(1);
  EXPECT_EQ(chart.size(), kChartPointsAfterTrim);
}

TEST_F(LiveChartTest, TimeWindowAndAutoScroll) {
  EXPECT_EQ(chart.view_size(), 1200.0);  // default 10 minutes
  form.text_box(kChartWindowBox).set_text("2");
  input.click(kChartSetButton);
  EXPECT_EQ(chart.view_size(), 240.0);
  run(100);
  EXPECT_EQ(chart.view_start(), 0.0);  // fewer points than the window: stays at the start
  run(200);
  EXPECT_EQ(chart.view_start(), 60.0);
  input.set_checked(kChartAutoScrollBox, false);
  run(10);
  EXPECT_EQ(chart.view_start(), 60.0);
  // A window that does not parse falls back to 10 minutes.
  form.text_box(kChartWindowBox).set_text("abc");
  input.click(kChartSetButton);
  EXPECT_EQ(chart.view_size(), 1200.0);
}

TEST_F(LiveChartTest, AxisRulesOnEveryKeystroke) {
  const ChartAxisInfo& temp = kChartAxes[0];
  EXPECT_TRUE(chart.axis(ChartAxis::TempLeft).automatic);
  input.set_checked(temp.auto_scale, false);
  EXPECT_EQ(chart.axis(ChartAxis::TempLeft), (AxisRange{false, 0.0, 200.0}));

  struct Step {
    const char* box;
    const char* text;
    bool automatic;
    double min, max;
  } steps[] = {
      {"max", "", true, 0, 0},                                    // empty while typing
      {"max", "5", false, 0, 5},       {"max", "0", true, 0, 0},  // equal to Min
      {"max", "-1", true, 0, 0},                                  // below Min
      {"max", "x", true, 0, 0},                                   // not a number
      {"min", "-50", false, -50, 200},
  };
  // Each step starts from a manual 0..200 range.
  for (const Step& s : steps) {
    form.text_box(temp.min_box).set_text("0");
    form.text_box(temp.max_box).set_text("200");
    input.set_checked(temp.auto_scale, false);
    input.set_text(std::string(s.box) == "max" ? temp.max_box : temp.min_box, s.text);
    const AxisRange& r = chart.axis(ChartAxis::TempLeft);
    EXPECT_EQ(r.automatic, s.automatic) << s.box << "=" << s.text;
    EXPECT_EQ(form.check_box(temp.auto_scale).checked(), s.automatic) << s.box << "=" << s.text;
    if (!s.automatic) {
      EXPECT_EQ(r.min, s.min);
      EXPECT_EQ(r.max, s.max);
    }
  }
  // The other axes are independent and keep their own design ranges.
  input.set_checked(kChartAxes[2].auto_scale, false);
  EXPECT_EQ(chart.axis(ChartAxis::AuxRight), (AxisRange{false, -100.0, 100.0}));
  EXPECT_TRUE(chart.axis(ChartAxis::AuxLeft).automatic);
}

TEST_F(LiveChartTest, FirstViewReleasesBoxesOnceAndCurvesFollowTheirBoxes) {
  for (const ChartCurveBox& b : kChartCurveBoxes) EXPECT_FALSE(form.check_box(b.name).enabled());
  run(3);  // not shown yet: all drawn
  for (int s = 0; s < kChartSeriesCount; ++s) EXPECT_TRUE(chart.series_visible(s));
  chart.set_chart_shown(true);
  run(1);
  EXPECT_TRUE(chart.CntStartDisable());
  const bool expected[kChartSeriesCount] = {true, false, true, false, false, false, true, false};
  for (int s = 0; s < kChartSeriesCount; ++s) EXPECT_EQ(chart.series_visible(s), expected[s]) << s;
  for (const ChartCurveBox& b : kChartCurveBoxes) EXPECT_TRUE(form.check_box(b.name).enabled());

  // The user's choice is kept from then on.
  input.set_checked("checkBox_Chart_CtrVar2", true);
  run(1);
  EXPECT_TRUE(chart.series_visible(5));
  // "Object Temp 1" hides the CH1 object and nominal temperatures.
  input.set_checked("checkBox_Chart_ObjTemp1", false);
  EXPECT_FALSE(chart.series_visible(0));
  EXPECT_FALSE(chart.series_visible(6));
  // A hidden series keeps receiving points.
  const std::size_t before = chart.series(0).size();
  run(1);
  EXPECT_EQ(chart.series(0).size(), before + 1);
}

TEST_F(LiveChartTest, PublishesOnlyWhatChangedAndKeepsPointNumbersAcrossATrim) {
  std::vector<ChartUpdate> updates;
  run(5);
  chart.set_sink([&](ChartUpdate u) { updates.push_back(std::move(u)); });
  chart.publish();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates[0].reset);
  EXPECT_EQ(updates[0].times_ms.size(), 5u);
  chart.publish();
  EXPECT_EQ(updates.size(), 1u);  // nothing new

  run(kChartPointLimit - 5 + 1);  // the trimming sample
  chart.publish();
  ASSERT_EQ(updates.size(), 2u);
  const ChartUpdate& u = updates[1];
  EXPECT_FALSE(u.reset);
  EXPECT_EQ(u.first_index, 7201);
  EXPECT_TRUE(u.rescale);
  // The view held 5 points; all of them were trimmed, so the appended ones
  // begin at the start of what is held.
  EXPECT_EQ(u.append_position + u.times_ms.size(), kChartPointsAfterTrim);
  EXPECT_EQ(u.trimmed, 5u);
}

// A view the user zoomed into stays on its points while samples arrive and
// a trim drops older ones; a double click (reset_view) or "Set" goes back to
// the time window and the newest samples.
TEST_F(LiveChartTest, ZoomSurvivesScrollingAndTrimmingUntilReset) {
  struct Case {
    const char* how;
    std::function<void()> reset;
  };
  const Case kCases[] = {
      {"double click", [this] { chart.reset_view(); }},
      {"Set", [this] { input.click(kChartSetButton); }},
  };
  for (const Case& c : kCases) {
    run(2000);
    chart.zoom(100.0, 50.0);
    EXPECT_TRUE(chart.zoomed());
    run(300);
    EXPECT_EQ(chart.view_start(), 100.0) << c.how << ": the zoom was scrolled away";
    EXPECT_EQ(chart.view_size(), 50.0) << c.how;
    // The trim drops the first points; the view moves with its points.
    const double before = static_cast<double>(chart.first_index()) + chart.view_start();
    run(kChartPointLimit + 1 - chart.size());
    EXPECT_EQ(static_cast<double>(chart.first_index()) + chart.view_start(),
              std::max(before, static_cast<double>(chart.first_index())))
        << c.how;
    c.reset();
    EXPECT_FALSE(chart.zoomed()) << c.how;
    EXPECT_EQ(chart.view_size(), 1200.0) << c.how;
    EXPECT_EQ(chart.view_start(), static_cast<double>(chart.size()) - 1200.0) << c.how;
    run(1);
    EXPECT_EQ(chart.view_start(), static_cast<double>(chart.size()) - 1200.0) << c.how << ": not following";
  }
}

}  // namespace
}  // namespace qrm
