// The live chart as a person uses it: time labels that carry seconds where
// they matter, the wheel and a pan that change the view, a zoom that stays
// while samples arrive, and a double click that goes back to the live view.

#include <QMouseEvent>
#include <QWheelEvent>

#include "ui/live_chart_view.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::bring_to_front;
using test::WindowTest;

// A number as typed, "C" style.
std::optional<double> parse_typed(std::string_view text) {
  char* end = nullptr;
  const std::string s(text);
  const double v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' ? std::optional<double>(v) : std::nullopt;
}

class ChartInteraction : public WindowTest {
 protected:
  ChartInteraction() {
    bring_to_front(*window, "tabPage_Chart");
    view = window->live_chart();
    on_core([&] {
      core->link().gbServiceComOK = true;
      core->form().label("label_PAR_OBJ1_TEMPERATURE").set_tag("30");
    });
  }
  void samples(int n) {
    on_core([&] {
      for (int i = 0; i < n; ++i) core->live_chart().GraphFunctions_Run();
      core->live_chart().publish();
    });
    view->replot();
  }
  std::pair<double, double> core_view() {
    std::pair<double, double> v;
    on_core([&] { v = {core->live_chart().view_start(), core->live_chart().view_size()}; });
    return v;
  }
  QCPAxis* time() const { return view->areas().upper->axis(QCPAxis::atBottom); }
  QPointF at(double position) const {
    return {time()->coordToPixel(position), static_cast<double>(view->areas().upper->rect().center().y())};
  }
  void mouse(QEvent::Type type, Qt::MouseButton button, QPointF pos) {
    QMouseEvent e(type, pos, view->mapToGlobal(pos), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                  Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }

  ui::LiveChartView* view = nullptr;
};

TEST_F(ChartInteraction, ShortViewsLabelSecondsAndNoTwoTicksReadTheSame) {
  // A chart of its own whose clock advances 500 ms a sample, as in real time.
  LinkState link;
  link.gbServiceComOK = true;
  FormModel form;
  std::int64_t now = (7LL * 3600 + 14 * 60) * 1000;
  // Values and the window's minutes as typed.
  LiveChart chart(
      form, link,
      parse_typed,
      [&now] { return now += 500; });
  form.text_box(kChartWindowBox).set_text("2");
  chart.ChartInit();
  for (int i = 0; i < 300; ++i) chart.GraphFunctions_Run();
  chart.set_sink([&](ChartUpdate u) { view->apply(u); });
  chart.publish();
  view->replot();
  const QVector<QString> labels = time()->tickVectorLabels();
  ASSERT_GE(labels.size(), 4);
  for (int i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].size(), 8) << labels[i].toStdString() << ": no seconds";
    for (int j = 0; j < i; ++j) EXPECT_NE(labels[i], labels[j]);
  }
}

TEST_F(ChartInteraction, WheelPanAndDoubleClickChangeTheViewTheCoreKeeps) {
  samples(2000);
  const auto [live_start, live_size] = core_view();
  EXPECT_EQ(live_size, 1200.0);
  const double centre = live_start + 600.0;

  // Two notches in, around the middle of the view.
  const QPointF middle = at(centre);
  QWheelEvent wheel(middle, view->mapToGlobal(middle), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  pump();
  auto [start, size] = core_view();
  EXPECT_NEAR(size, 1200.0 * 0.85 * 0.85, 1.0);
  EXPECT_NEAR(start + size / 2, centre, 2.0) << "the zoom is not centred on the mouse";

  // New samples do not scroll the zoomed view away.
  samples(50);
  EXPECT_EQ(core_view(), std::make_pair(start, size));

  // A right-button drag to the left moves the view to later points.
  const double zoomed_start = start;
  mouse(QEvent::MouseButtonPress, Qt::RightButton, at(centre));
  mouse(QEvent::MouseMove, Qt::RightButton, at(centre + 100.0));
  mouse(QEvent::MouseButtonRelease, Qt::RightButton, at(centre + 100.0));
  pump();
  std::tie(start, size) = core_view();
  EXPECT_NEAR(start, zoomed_start - 100.0, 3.0) << "dragging right shows earlier points";
  samples(10);
  EXPECT_NEAR(core_view().first, start, 1e-9);

  // A double click goes back to the window of "Chart Area [min]", following
  // the newest samples again.
  mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, at(centre));
  pump();
  std::tie(start, size) = core_view();
  EXPECT_EQ(size, 1200.0);
  EXPECT_EQ(start, 2060.0 - 1200.0);
  samples(1);
  EXPECT_EQ(core_view().first, 2061.0 - 1200.0);
  EXPECT_NEAR(time()->range().lower, core_view().first, 1e-9);
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// The time labels at the width of the design (922) and of a wide screen,
// for a few samples, minutes and hours in the default 10-minute window: no
// two labels overlap, and the axis title names the labels' format. The
// pictures are in ui-shots/live_chart_ticks_*.png.
TEST(LiveChartTicks, LabelsNeverOverlapAndTheTitleNamesTheirFormat) {
  test::qt_app();
  struct Case {
    int width;
    int samples;
  };
  const Case kCases[] = {{922, 20}, {922, 120}, {922, 360}, {922, 1500}, {922, 50400},
                         {1920, 20}, {1920, 120}, {1920, 360}, {1920, 1500}, {1920, 50400}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " samples at " << c.width << " px");
    LinkState link;
    link.gbServiceComOK = true;
    FormModel form;
    std::int64_t now = (16LL * 3600 + 26 * 60 + 26) * 1000 + 250;
    LiveChart chart(form, link, parse_typed, [&now] { return now += 500; });
    form.label("label_PAR_OBJ1_TEMPERATURE").set_tag("30");
    chart.ChartInit();
    for (int i = 0; i < c.samples; ++i) chart.GraphFunctions_Run();
    ui::LiveChartView view;
    view.resize(c.width, 480);
    chart.set_sink([&](ChartUpdate u) { view.apply(u); });
    chart.publish();
    view.replot();
    const QPixmap picture = view.grab();  // lays the axes out at this size
    view.replot();
    for (QCPAxisRect* rect : {view.areas().upper, view.areas().lower}) {
      QCPAxis* axis = rect->axis(QCPAxis::atBottom);
      const QVector<double> ticks = axis->tickVector();
      const QVector<QString> labels = axis->tickVectorLabels();
      ASSERT_EQ(ticks.size(), labels.size());
      const QFontMetricsF metrics(axis->tickLabelFont());
      for (int i = 1; i < ticks.size(); ++i) {
        const double apart = axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]);
        const double needed = (metrics.horizontalAdvance(labels[i]) + metrics.horizontalAdvance(labels[i - 1])) / 2;
        EXPECT_GT(apart, needed) << labels[i - 1].toStdString() << " overlaps " << labels[i].toStdString();
      }
      const bool seconds = !labels.isEmpty() && labels.front().size() == 8;
      EXPECT_EQ(axis->label().toStdString(), seconds ? "Time [hh:mm:ss]" : "Time [hh:mm]");
      for (const QString& l : labels) EXPECT_EQ(l.size(), seconds ? 8 : 5) << l.toStdString();
    }
    // However short the stretch of samples, the time is shown.
    EXPECT_FALSE(view.areas().upper->axis(QCPAxis::atBottom)->tickVector().isEmpty());
    view.grab().save(QString::fromStdString(test::shots_dir() + "/live_chart_ticks_" + std::to_string(c.width) +
                                            "_" + std::to_string(c.samples) + ".png"));
  }
}

}  // namespace
}  // namespace qrm
