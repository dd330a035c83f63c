#include "ui/live_chart_view.h"

#include <QTime>

#include "ui/group_builder.h"
#include <cmath>

namespace qrm::ui {

namespace {
constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
}

// Points sit at their number; the label of a tick is the time of day at which
// the point under it was sampled.
class LiveChartView::TimeTicker : public QCPAxisTicker {
 public:
  explicit TimeTicker(const LiveChartView& view) : view_(view) {}

 protected:
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    const auto index = static_cast<std::int64_t>(std::llround(tick)) - view_.first_index_;
    if (index < 0 || index >= static_cast<std::int64_t>(view_.times_.size())) return {};
    const std::int64_t ms = view_.times_[static_cast<std::size_t>(index)] % kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms < 0 ? ms + kMsPerDay : ms))
        .toString(QStringLiteral("HH:mm"));
  }

 private:
  const LiveChartView& view_;
};

LiveChartView::LiveChartView(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("chart1"));
  areas_ = setup_stacked_plot(this, {"Time [hh:mm]", "Object Temperature [°C]", "Current [A]", "[%]"});
  auto ticker = QSharedPointer<QCPAxisTicker>(new TimeTicker(*this));
  for (QCPAxisRect* r : {areas_.upper, areas_.lower}) r->axis(QCPAxis::atBottom)->setTicker(ticker);

  for (int i = 0; i < kChartSeriesCount; ++i) {
    const ChartSeriesInfo& info = kChartSeries[static_cast<std::size_t>(i)];
    const bool upper = info.area == ChartArea::Upper;
    QCPAxisRect* rect = upper ? areas_.upper : areas_.lower;
    QCPGraph* g =
        addGraph(rect->axis(QCPAxis::atBottom), value_axis(areas_, upper, info.axis == ChartAxisSide::Right));
    g->setName(qstr(info.name));
    g->setPen(QPen(QColor(info.color.r, info.color.g, info.color.b), info.line_width));
    g->setLineStyle(QCPGraph::lsLine);
    graphs_[static_cast<std::size_t>(i)] = g;
  }
  areas_.upper->axis(QCPAxis::atBottom)->setRange(0, kChartDefaultMinutes * kChartPointsPerMinute);
  // Eight curves of up to 50,400 points are replotted every half second:
  // polylines without antialiasing keep that within a few milliseconds.
  setPlottingHint(QCP::phFastPolylines, true);
  setNotAntialiasedElements(QCP::aePlottables);

  // Dragging a rectangle selects the time range to zoom into; the core owns
  // the view, so the request goes there.
  setSelectionRectMode(QCP::srmCustom);
  connect(selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect& rect, QMouseEvent*) {
    QCPAxis* x = areas_.upper->axis(QCPAxis::atBottom);
    const double a = x->pixelToCoord(rect.left());
    const double b = x->pixelToCoord(rect.right());
    if (b - a < 1.0) return;
    emit zoom_requested(a - static_cast<double>(first_index_), b - a);
  });
}

void LiveChartView::apply(const ChartUpdate& u) {
  if (u.reset) {
    for (QCPGraph* g : graphs_) g->data()->clear();
    times_.clear();
    first_index_ = u.first_index;
  }
  if (u.first_index != first_index_) {
    for (QCPGraph* g : graphs_) g->data()->removeBefore(static_cast<double>(u.first_index));
    const auto dropped = static_cast<std::size_t>(u.first_index - first_index_);
    times_.erase(times_.begin(),
                 times_.begin() + static_cast<std::ptrdiff_t>(std::min(dropped, times_.size())));
    first_index_ = u.first_index;
  }
  const double base = static_cast<double>(u.first_index) + static_cast<double>(u.append_position);
  if (!u.times_ms.empty()) {
    for (int s = 0; s < kChartSeriesCount; ++s) {
      QVector<QCPGraphData> points;
      points.reserve(static_cast<int>(u.values.size()));
      for (std::size_t j = 0; j < u.values.size(); ++j) {
        points.append(QCPGraphData(base + static_cast<double>(j), u.values[j][static_cast<std::size_t>(s)]));
      }
      // Keys only grow, so the data can be added without sorting.
      graphs_[static_cast<std::size_t>(s)]->data()->add(points, true);
    }
    times_.insert(times_.end(), u.times_ms.begin(), u.times_ms.end());
  }
  for (int s = 0; s < kChartSeriesCount; ++s)
    graphs_[static_cast<std::size_t>(s)]->setVisible(u.visible[static_cast<std::size_t>(s)]);

  const double start = static_cast<double>(first_index_) + u.view_start;
  areas_.upper->axis(QCPAxis::atBottom)->setRange(start, start + u.view_size);
  apply_axes(u);
  replot(QCustomPlot::rpQueuedReplot);
}

void LiveChartView::apply_axes(const ChartUpdate& u) {
  struct AxisOf {
    ChartAxis axis;
    QCPAxis* qaxis;
  };
  const AxisOf axes[] = {
      {ChartAxis::TempLeft, areas_.upper->axis(QCPAxis::atLeft)},
      {ChartAxis::AuxLeft, areas_.lower->axis(QCPAxis::atLeft)},
      {ChartAxis::AuxRight, areas_.lower->axis(QCPAxis::atRight)},
  };
  for (const AxisOf& a : axes) {
    const AxisRange& r = u.axes[static_cast<std::size_t>(a.axis)];
    if (!r.automatic) {
      a.qaxis->setRange(r.min, r.max);
      continue;
    }
    // Automatic: the range of every drawn point on the axis, zero not forced.
    bool any = false;
    QCPRange range;
    for (QCPGraph* g : graphs_) {
      if (g->valueAxis() != a.qaxis || !g->visible()) continue;
      bool found = false;
      const QCPRange gr = g->getValueRange(found);
      if (!found) continue;
      if (!any) {
        range = gr;
        any = true;
      } else {
        range.expand(gr);
      }
    }
    if (!any) continue;
    if (range.size() <= 0.0) {
      range.lower -= 1.0;
      range.upper += 1.0;
    }
    const double pad = range.size() * 0.05;
    a.qaxis->setRange(range.lower - pad, range.upper + pad);
  }
}

}  // namespace qrm::ui
