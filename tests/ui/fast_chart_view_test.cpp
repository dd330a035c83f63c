// The page "Fast Chart" with a full snapshot: 6 x 10000 points loaded the way
// the core publishes them, drawn offscreen and written as a PNG.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/number_format.h"
#include "recorder/fast_chart.h"
#include "ui/chart_pages.h"
#include "ui/fast_chart_view.h"
#include "window_fixture.h"

namespace qrm {
namespace {

// Builds six curves over one shared list of times, 90 points a second, with every series visible.
// Each pass adds one time and one value per series, so index k means the same moment in all of
// them.
FastChartUpdate snapshot(std::size_t points) {
  FastChartUpdate u;
  u.data = true;
  u.visible = {true, true, true, true, true, true};
  for (std::size_t k = 0; k < points; ++k) {
    // Each time is rounded from k itself, so rounding errors do not add up: k = 1 gives 11 ms, k =
    // 5 gives 56 ms and k = 90 exactly 1000 ms after the first.
    u.times_ms.push_back(1'700'000'000'000 + static_cast<std::int64_t>(std::llround(k * 1000.0 / 90.0)));
    const double t = static_cast<double>(k) / 90.0;
    u.values[0].push_back(static_cast<float>(25 + 2 * std::sin(t)));
    u.values[1].push_back(static_cast<float>(30 + 2 * std::cos(t)));
    u.values[2].push_back(static_cast<float>(1.5 + std::sin(t * 3)));
    u.values[3].push_back(static_cast<float>(-1 + std::cos(t * 3)));
    u.values[4].push_back(static_cast<float>(40 * std::sin(t / 2)));
    // The first 100 of every 2000 points are NaN. They still take a place, which is why this
    // series also counts 10000 below.
    u.values[5].push_back(k % 2000 < 100 ? std::nanf("") : static_cast<float>(-30 + 10 * std::cos(t)));
  }
  return u;
}

TEST(FastChartView, TenThousandPointsPerSeriesWithTimeTicksAndZoom) {
  test::qt_app();
  ui::FastChartPage page;
  page.resize(1200, 700);
  page.show();
  ui::FastChartView* view = page.chart();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), "chart2");
  view->apply(snapshot(10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->point_count(), 10000u);
  for (int s = 0; s < kFastChartSeriesCount; ++s) EXPECT_EQ(view->series(s)->data()->size(), 10000) << s;
  QCPAxis* upper = view->areas().upper->axis(QCPAxis::atBottom);
  QCPAxis* lower = view->areas().lower->axis(QCPAxis::atBottom);
  // The time axis runs over point indices, not milliseconds, so 10000 points end at 9999. Only the
  // tick labels turn an index into a time.
  EXPECT_DOUBLE_EQ(upper->range().upper, 9999.0);
  EXPECT_EQ(upper->label(), "[mm:ss.fff]");
  EXPECT_EQ(view->series(4)->valueAxis(), view->areas().lower->axis(QCPAxis::atRight));
  EXPECT_EQ(view->series(0)->pen().color(), QColor(0, 0, 255));
  EXPECT_EQ(view->series(0)->pen().width(), 2);
  // Tick labels are the sets' times, "mm:ss.fff".
  const QVector<QString> labels = upper->tickVectorLabels();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d\\.\\d\\d\\d$").match(labels.front()).hasMatch())
      << labels.front().toStdString();

  // Value ticks in the user's number format, on both charts' value axes.
  for (const char* locale : {"de_DE", "en_US"}) {
    set_current_number_format(NumberFormat::from_locale_name(locale));
    QCPAxis* value = view->areas().upper->axis(QCPAxis::atLeft);
    // A range one unit wide puts ticks on fractions. With whole numbers alone no label would hold
    // a separator, and the check for the wrong one would pass without testing anything.
    value->setRange(38.0, 39.0);
    view->replot();
    const QString decimal = QString::fromStdString(current_number_format().decimal_separator());
    const QString other = decimal == "," ? "." : ",";
    bool any_fraction = false;
    for (const QString& l : value->tickVectorLabels()) {
      EXPECT_FALSE(l.contains(other)) << locale << ": " << l.toStdString();
      any_fraction = any_fraction || l.contains(decimal);
    }
    EXPECT_TRUE(any_fraction) << locale;
  }
  // The format is not tied to this view, so the default is put back before the test goes on.
  set_current_number_format(NumberFormat());

  // A range zoom shows in both areas; a double click shows all again.
  upper->setRange(1000, 2000);
  // Only the upper axis was set; the lower one has to follow it.
  EXPECT_DOUBLE_EQ(lower->range().lower, 1000.0);
  view->place_cursor(1500);
  EXPECT_DOUBLE_EQ(view->cursor(), 1500.0);
  view->reset_zoom();
  EXPECT_DOUBLE_EQ(lower->range().upper, 9999.0);

  // Fixed axis ranges and hidden series as the core decides them.
  FastChartUpdate axes;
  axes.visible = {true, false, true, false, false, false};
  // The false goes with fixed limits, here 20 to 35 for the left axis of the upper area.
  axes.axes[0] = {false, 20.0, 35.0};
  view->apply(axes);
  EXPECT_EQ(view->point_count(), 10000u) << "an update without data keeps the snapshot";
  EXPECT_FALSE(view->series(1)->visible());
  EXPECT_DOUBLE_EQ(view->areas().upper->axis(QCPAxis::atLeft)->range().lower, 20.0);

  // The update before hid four series. A full snapshot makes all six visible again for the
  // picture.
  view->apply(snapshot(10000));
  view->replot();
  const std::string png = test::shots_dir() + "/fast_chart_10000.png";
  EXPECT_TRUE(page.grab().save(QString::fromStdString(png)));
}

}  // namespace
}  // namespace qrm
