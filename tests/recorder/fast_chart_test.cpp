/*
 * Fills a real recorder cache through the rig and checks how the chart loads from it and reacts to
 * its controls. A load is asked for by a flag that the next FastGraph_Run takes and clears; it
 * copies the newest complete sets, up to the number chosen. Changes to the scale and curve
 * controls act at once through the bound input, without a run. Updates for drawing go to the sink,
 * if one is set.
 */
#include "recorder/fast_chart.h"

#include <gtest/gtest.h>

#include "form/user_input.h"
#include "recorder_rig.h"

namespace qrm {
namespace {

struct FastChartTest : ::testing::Test {
  FastChartTest() { chart.bind(input); }
  // The first tick records nothing and only lets the recorder learn position 0, so that no set is
  // missed. The rest come at most 40 a tick, which one reply per channel can carry: fill(50) makes
  // ticks of 40 and 10.
  void fill(int sets) {
    r.dev.position = 0;
    r.tick();
    for (int done = 0; done < sets; done += 40) r.tick(std::min(40, sets - done), 500);
  }
  // Choice is an index into the points box, not a number of points. Setting the flag stands in for
  // the button.
  void load(int choice) {
    r.form.combo_box(kFastChartPointsBox).set_selected(choice);
    flags.bgButton_FastChart_GetData = true;
    chart.FastGraph_Run();
  }

  // The order of these members matters: the chart is built from the rig's form and cache and from
  // the flags, so they must come before it and outlive it.
  test::RecorderRig r;
  RequestFlags flags;
  UserInput input{r.form};
  FastChart chart{r.form, flags, r.tx, r.dso.cache()};
  std::vector<FastChartUpdate> published;
};

TEST_F(FastChartTest, StartUpStateOfTheControls) {
  EXPECT_EQ(r.form.combo_box(kFastChartPointsBox).selected_text(), "100");
  EXPECT_EQ(r.form.combo_box(kFastChartPointsBox).items().size(), 6u);
  for (std::size_t i = 0; i < kFastChartSeries.size(); ++i) {
    EXPECT_EQ(r.form.check_box(kFastChartSeries[i].check_box).checked(), i == 0 || i == 2);
    EXPECT_EQ(chart.series_visible(static_cast<int>(i)), i == 0 || i == 2);
  }
  EXPECT_EQ(r.form.text_box("textBox_FastChart_CtrlV_Min").text(), "-100");
  EXPECT_TRUE(r.form.check_box("checkBox_FastChart_Current_AutoScale").checked());
}

TEST_F(FastChartTest, LoadTakesTheNewestCompleteSetsUpToTheChoice) {
  fill(500);
  chart.set_sink([this](FastChartUpdate u) { published.push_back(std::move(u)); });
  load(5);  // "10000"
  EXPECT_FALSE(flags.bgButton_FastChart_GetData);
  ASSERT_EQ(chart.size(), 500u);
  ASSERT_FALSE(published.empty());
  const FastChartUpdate& u = published.back();
  ASSERT_TRUE(u.data);
  ASSERT_EQ(u.times_ms.size(), 500u);
  for (int s = 0; s < kFastChartSeriesCount; ++s) {
    // A series need not have the same index as its recorder channel, so the expected value goes
    // through the table.
    const int channel = kFastChartSeries[static_cast<std::size_t>(s)].channel;
    EXPECT_FLOAT_EQ(u.values[static_cast<std::size_t>(s)][499], test::counter_value(channel, 499)) << s;
  }
  // Neighbouring sets may share a millisecond, so equal times are allowed.
  for (std::size_t k = 1; k < u.times_ms.size(); ++k) ASSERT_GE(u.times_ms[k], u.times_ms[k - 1]);
  load(0);  // "100"
  EXPECT_EQ(chart.size(), 100u);
  // The newest 100 of the sets 0 to 499 begin at 400, so the first value of channel 1 is 100400.
  EXPECT_FLOAT_EQ(chart.series(0).front(), test::counter_value(1, 400));
}

TEST_F(FastChartTest, LoadWithNothingCompleteKeepsWhatTheChartShows) {
  fill(50);
  load(0);
  ASSERT_EQ(chart.size(), 50u);
  r.dso.cache().DSO_ClearCache();
  // Looks for complete sets again after the clearing, so that the load below finds none. The
  // request is still used up, but the old 50 points stay.
  r.dso.cache().DSO_FindNewestFullySetPos();
  load(0);
  EXPECT_FALSE(flags.bgButton_FastChart_GetData);
  EXPECT_EQ(chart.size(), 50u);
}

TEST_F(FastChartTest, AutoScaleRulesOnEveryKeystroke) {
  struct Case {
    const char* min;
    const char* max;
    bool automatic;
  } cases[] = {
      {"0", "200", false}, {"10", "10", true}, {"20", "10", true}, {"x", "10", true}, {"-5.5", "1e3", false}};
  for (const Case& c : cases) {
    // With the box checked, the half-entered range of min and max is not judged while the texts
    // change from one case to the next. Unchecking it below puts the finished pair to the test:
    // both must be numbers and min must be below max.
    input.set_checked("checkBox_FastChart_ObjT_AutoScale", true);
    input.set_text("textBox_FastChart_ObjT_Min", c.min);
    input.set_text("textBox_FastChart_ObjT_Max", c.max);
    EXPECT_TRUE(chart.axis(0).automatic);
    input.set_checked("checkBox_FastChart_ObjT_AutoScale", false);
    EXPECT_EQ(chart.axis(0).automatic, c.automatic) << c.min << ".." << c.max;
    EXPECT_EQ(r.form.check_box("checkBox_FastChart_ObjT_AutoScale").checked(), c.automatic);
  }
  // The last case leaves its range in place, with "1e3" read as 1000. A maximum of -6 then falls
  // below the minimum of -5.5.
  EXPECT_DOUBLE_EQ(chart.axis(0).min, -5.5);
  EXPECT_DOUBLE_EQ(chart.axis(0).max, 1000.0);
  // A keystroke that leaves no valid range turns "Auto Scale" on again at once.
  input.set_text("textBox_FastChart_ObjT_Max", "-6");
  EXPECT_TRUE(chart.axis(0).automatic);
  EXPECT_TRUE(r.form.check_box("checkBox_FastChart_ObjT_AutoScale").checked());
  input.set_checked("checkBox_FastChart_ObjT_AutoScale", true);
  EXPECT_TRUE(chart.axis(0).automatic);
  EXPECT_TRUE(chart.axis(1).automatic) << "each axis has its own rule";
}

TEST_F(FastChartTest, CurveBoxesDecideWhatIsDrawn) {
  chart.set_sink([this](FastChartUpdate u) { published.push_back(std::move(u)); });
  input.set_checked("checkBox_FastChart_CtrlV2", true);
  input.set_checked("checkBox_FastChart_ObjTemp1", false);
  EXPECT_TRUE(chart.series_visible(5));
  EXPECT_FALSE(chart.series_visible(0));
  ASSERT_FALSE(published.empty());
  // Switching a curve sends only the new visibility; the update is marked as carrying no points.
  EXPECT_FALSE(published.back().data);
  EXPECT_TRUE(published.back().visible[5]);
}

}  // namespace
}  // namespace qrm
