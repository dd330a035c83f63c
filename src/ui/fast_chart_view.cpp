/*
 * Plots the core's fast chart updates with QCustomPlot and handles zoom and time cursor. The
 * constructor builds the fixed parts once, and apply() then refills them; an update without data
 * changes only visibility and value axes. X coordinates are point indexes, not times, so times_
 * must stay in step with the points for the tick labels to be right. Range changes go to the upper
 * time axis, which the lower one follows.
 */
#include "ui/fast_chart_view.h"

#include <QTime>
#include <cmath>

#include "ui/group_builder.h"

namespace qrm::ui {

namespace {
constexpr std::int64_t kMsPerHour = 60LL * 60 * 1000;
}

// Points sit at their index; a tick shows the time of the set under it.
class FastChartView::TimeTicker : public QCPAxisTicker {
 public:
  explicit TimeTicker(const FastChartView& view) : view_(view) {}

 protected:
  // Rounds the tick to the nearest point, so 2.4 shows the time of index 2; a tick beside the data
  // gets an empty label. Hours are dropped: 3723456 ms leaves 123456 ms, shown as "02:03.456".
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    const auto index = static_cast<std::int64_t>(std::llround(tick));
    if (index < 0 || index >= static_cast<std::int64_t>(view_.times_.size())) return {};
    std::int64_t ms = view_.times_[static_cast<std::size_t>(index)] % kMsPerHour;
    // The remainder of a negative time is negative in C++; adding an hour turns -1 into 3599999,
    // shown as "59:59.999".
    if (ms < 0) ms += kMsPerHour;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)).toString(QStringLiteral("mm:ss.zzz"));
  }

 private:
  const FastChartView& view_;
};

FastChartView::FastChartView(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("chart2"));
  areas_ = setup_stacked_plot(this, {"[mm:ss.fff]", "Object Temperature [°C]", "Current [A]", "[%]"});
  // One ticker serves both areas. It reads times_ through the view whenever labels are made, so
  // new data needs no new ticker.
  auto ticker = QSharedPointer<QCPAxisTicker>(new TimeTicker(*this));
  for (QCPAxisRect* r : {areas_.upper, areas_.lower}) r->axis(QCPAxis::atBottom)->setTicker(ticker);

  // The position in kFastChartSeries is also the index into graphs_ and into an update's values
  // and visible, so the orders must agree.
  for (std::size_t i = 0; i < kFastChartSeries.size(); ++i) {
    const FastChartSeriesInfo& info = kFastChartSeries[i];
    const bool upper = info.area == FastChartArea::Upper;
    QCPAxisRect* rect = upper ? areas_.upper : areas_.lower;
    QCPGraph* g =
        addGraph(rect->axis(QCPAxis::atBottom), value_axis(areas_, upper, info.side == FastChartSide::Right));
    g->setName(qstr(info.name));
    g->setPen(QPen(QColor(info.color.r, info.color.g, info.color.b), info.line_width));
    g->setLineStyle(QCPGraph::lsLine);
    g->setVisible(info.checked);
    graphs_[i] = g;
  }
  for (std::size_t a = 0; a < cursors_.size(); ++a) {
    QCPAxisRect* rect = a == 0 ? areas_.upper : areas_.lower;
    auto* line = new QCPItemStraightLine(this);
    line->setClipAxisRect(rect);
    for (QCPItemPosition* p : {line->point1, line->point2}) {
      p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
      p->setAxisRect(rect);
    }
    line->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    line->setVisible(false);
    cursors_[a] = line;
  }
  setPlottingHint(QCP::phFastPolylines, true);
  setNotAntialiasedElements(QCP::aePlottables);

  // A drag selects the time range to zoom into, in both areas at once (the
  // lower time axis follows the upper one).
  setSelectionRectMode(QCP::srmCustom);
  connect(selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect& rect, QMouseEvent*) {
    QCPAxis* x = areas_.upper->axis(QCPAxis::atBottom);
    const double a = x->pixelToCoord(rect.left());
    const double b = x->pixelToCoord(rect.right());
    // A drag spanning less than one index step sets the cursor instead of zooming: 10.2 to 10.9
    // puts it at 10.2.
    if (b - a < 1.0) {
      place_cursor(a);
      return;
    }
    x->setRange(a, b);
    replot(QCustomPlot::rpQueuedReplot);
  });
  connect(this, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent*) { reset_zoom(); });
}

// Equal x with two different y values makes the line vertical; it has no ends, so 0 and 1 need not
// lie within the value range.
void FastChartView::place_cursor(double x) {
  cursor_x_ = x;
  for (QCPItemStraightLine* line : cursors_) {
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    line->setVisible(true);
  }
  replot(QCustomPlot::rpQueuedReplot);
}

void FastChartView::reset_zoom() {
  const double last = times_.empty() ? 1.0 : static_cast<double>(times_.size() - 1);
  // The lower bound of 1 keeps the range from collapsing with no point or a single one; 500 points
  // give 0 to 499.
  areas_.upper->axis(QCPAxis::atBottom)->setRange(0.0, std::max(1.0, last));
  replot(QCustomPlot::rpQueuedReplot);
}

void FastChartView::apply(const FastChartUpdate& u) {
  if (u.data) {
    times_ = u.times_ms;
    for (std::size_t s = 0; s < graphs_.size(); ++s) {
      QVector<QCPGraphData> points;
      points.reserve(static_cast<int>(u.values[s].size()));
      for (std::size_t j = 0; j < u.values[s].size(); ++j)
        points.append(QCPGraphData(static_cast<double>(j), static_cast<double>(u.values[s][j])));
      // The points were appended in index order, so true tells QCustomPlot that they are already
      // sorted.
      graphs_[s]->data()->set(points, true);
    }
    // The old index would mark a different moment in the new data, so the cursor is hidden; -1
    // stands for no cursor.
    for (QCPItemStraightLine* line : cursors_) line->setVisible(false);
    cursor_x_ = -1.0;
    const double last = times_.empty() ? 1.0 : static_cast<double>(times_.size() - 1);
    areas_.upper->axis(QCPAxis::atBottom)->setRange(0.0, std::max(1.0, last));
  }
  for (std::size_t s = 0; s < graphs_.size(); ++s) graphs_[s]->setVisible(u.visible[s]);
  axes_ = u.axes;
  apply_axes();
  replot(QCustomPlot::rpQueuedReplot);
}

// The array order must match that of the update's axes: upper left, lower left, lower right.
// Automatic axes are fitted to the graphs, which is why apply() sets data and visibility first.
void FastChartView::apply_axes() {
  QCPAxis* const axes[] = {areas_.upper->axis(QCPAxis::atLeft), areas_.lower->axis(QCPAxis::atLeft),
                           areas_.lower->axis(QCPAxis::atRight)};
  for (std::size_t i = 0; i < axes_.size(); ++i) {
    const FastChartRange& r = axes_[i];
    QCPAxis* axis = axes[i];
    if (!r.automatic) {
      axis->setRange(r.min, r.max);
      continue;
    }
    fit_value_axis(axis, graphs_);
  }
}

}  // namespace qrm::ui
