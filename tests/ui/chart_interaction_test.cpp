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
  LiveChart chart(
      form, link, [](std::string_view) { return std::optional<double>(30.0); },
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
