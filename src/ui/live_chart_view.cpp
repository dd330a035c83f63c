/*
 * Keeps a plotted copy of the chart data and turns mouse actions into view requests. Updates enter
 * through apply(), which trims and extends the graphs and times_ together, then sets the ranges
 * and schedules the drawing. Graph keys are absolute point numbers, while times_ and the emitted
 * zoom positions count from the first held point; first_index_ converts between the two. While
 * drawing, the ticker reads times_ to label the time axes.
 */
#include "ui/live_chart_view.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "monitor/chart_time_ticks.h"
#include "ui/group_builder.h"

namespace qrm::ui {

namespace {
// One wheel notch shows this share of the range it showed before.
constexpr double kWheelZoomPerNotch = 0.85;
constexpr double kWheelNotch = 120.0;
// Besides limiting the zoom, this keeps the divisor in the ticker's pixels_per_point above zero.
constexpr double kSmallestRange = 1.0;  // one point
// Room left free between two time labels, in widths of a digit.
constexpr double kLabelGapDigits = 1.5;
const QString kTitleWithSeconds = QStringLiteral("Time [hh:mm:ss]");
const QString kTitleWithoutSeconds = QStringLiteral("Time [hh:mm]");
}  // namespace

// The ticks sit on the first point past each round time, as many as the
// labels have room for; see chart_time_ticks. The axis titles name the
// format the labels show.
class LiveChartView::TimeTicker : public QCPAxisTicker {
 public:
  explicit TimeTicker(LiveChartView& view) : view_(view) {}

  // Replaces the base class's tick steps entirely and leaves the sub ticks empty. The space for
  // labels is measured on the upper time axis even when the lower one asks.
  void generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                QVector<double>* sub_ticks, QVector<QString>* labels) override {
    ticks.clear();
    if (sub_ticks) sub_ticks->clear();
    if (labels) labels->clear();
    const auto held = static_cast<double>(view_.times_.size());
    // Converts the visible keys to positions in times_, rounding inwards and clamping to the held
    // points. With first_index_ 100 and a range of 102.3 to 110.8, first is 3 and last is 10 if
    // that many points are held.
    const double first = std::max(0.0, std::ceil(range.lower) - static_cast<double>(view_.first_index_));
    const double last =
        std::min(held - 1.0, std::floor(range.upper) - static_cast<double>(view_.first_index_));
    // Past this check both positions are non-negative and in order, which the casts to std::size_t
    // below rely on.
    if (held == 0 || last < first) return;
    QCPAxis* axis = view_.time_axis();
    const QFontMetricsF metrics(axis->tickLabelFont());
    ChartTimeAxisSpace space;
    space.pixels_per_point = axis->axisRect()->width() / std::max(range.size(), kSmallestRange);
    space.label_with_seconds = metrics.horizontalAdvance(QStringLiteral("88:88:88"));
    space.label_without_seconds = metrics.horizontalAdvance(QStringLiteral("88:88"));
    space.gap = kLabelGapDigits * metrics.horizontalAdvance(QLatin1Char('8'));
    const ChartTimeTicks found = chart_time_ticks(view_.times_, static_cast<std::size_t>(first),
                                                  static_cast<std::size_t>(last), space);
    for (const ChartTimeTick& t : found.ticks) {
      // Positions become keys again here, since the axis works in absolute point numbers.
      ticks.append(static_cast<double>(view_.first_index_) + static_cast<double>(t.position));
      if (labels) labels->append(QString::fromStdString(t.label));
    }
    view_.show_time_format(found.seconds);
  }

 private:
  LiveChartView& view_;
};

LiveChartView::LiveChartView(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("chart1"));
  areas_ = setup_stacked_plot(this, {"Time [hh:mm]", "Object Temperature [°C]", "Current [A]", "[%]"});
  ticker_ = QSharedPointer<TimeTicker>(new TimeTicker(*this));
  // Both time axes share one ticker, so areas_ must be filled before this.
  for (QCPAxisRect* r : {areas_.upper, areas_.lower}) r->axis(QCPAxis::atBottom)->setTicker(ticker_);

  // The index in kChartSeries is also the index into graphs_, into each row of ChartUpdate::values
  // and into ChartUpdate::visible, so the order has to agree in all of them.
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
  time_axis()->setRange(0, kChartDefaultMinutes * kChartPointsPerMinute);
  // Eight curves of up to 50,400 points are replotted every half second:
  // polylines without antialiasing keep that within a few milliseconds.
  setPlottingHint(QCP::phFastPolylines, true);
  setNotAntialiasedElements(QCP::aePlottables);
  setToolTip(
      QStringLiteral("Drag a box: zoom into a time range\nWheel: zoom the time axis\n"
                     "Right-drag or Ctrl+drag: pan\nDouble-click: back to the live view"));

  // In custom mode QCustomPlot only draws the box; the handler below does the zooming, and uses
  // just the box's horizontal extent.
  setSelectionRectMode(QCP::srmCustom);
  connect(selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect& rect, QMouseEvent*) {
    QCPAxis* x = time_axis();
    const double a = x->pixelToCoord(rect.left());
    const double b = x->pixelToCoord(rect.right());
    if (b - a < kSmallestRange) return;
    request_view(QCPRange(a, b));
  });
}

QCPAxis* LiveChartView::time_axis() const { return areas_.upper->axis(QCPAxis::atBottom); }

// Shows the range at once, then asks the core for it. The signal carries a position among the held
// points: with first_index_ 5000, a range of 5200 to 5500 is sent as start 200 and size 300. The
// start is not clamped and can be negative.
void LiveChartView::request_view(const QCPRange& range) {
  time_axis()->setRange(range);
  replot(QCustomPlot::rpQueuedReplot);
  emit zoom_requested(range.lower - static_cast<double>(first_index_), range.size());
}

void LiveChartView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  if (notches == 0.0) return;
  QCPAxis* x = time_axis();
  const double centre = x->pixelToCoord(event->position().x());
  // Scaling both ends about the mouse keeps the point under it in place. One notch up with the
  // mouse at 400 turns 0 to 1000 into 60 to 910; one notch down divides by 0.85 and widens the
  // range.
  const double factor = std::pow(kWheelZoomPerNotch, notches);
  const QCPRange r = x->range();
  QCPRange zoomed(centre + (r.lower - centre) * factor, centre + (r.upper - centre) * factor);
  if (zoomed.size() < kSmallestRange)
    zoomed = QCPRange(centre - kSmallestRange / 2, centre + kSmallestRange / 2);
  request_view(zoomed);
  event->accept();
}

void LiveChartView::mousePressEvent(QMouseEvent* event) {
  const bool pan = event->button() == Qt::RightButton || event->button() == Qt::MiddleButton ||
                   (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier));
  // A pan does not reach the base class, so Ctrl with the left button starts no selection box.
  if (!pan) {
    QCustomPlot::mousePressEvent(event);
    return;
  }
  panning_ = true;
  pan_start_x_ = event->position().x();
  pan_start_range_ = time_axis()->range();
  event->accept();
}

void LiveChartView::mouseMoveEvent(QMouseEvent* event) {
  if (!panning_) {
    QCustomPlot::mouseMoveEvent(event);
    return;
  }
  QCPAxis* x = time_axis();
  // The shift is taken from the start of the pan, not from the last move, so rounding does not add
  // up. With 600 points across 300 pixels, dragging 50 pixels right moves the range back by 100
  // points. The core hears of it only on release.
  const double per_pixel = pan_start_range_.size() / std::max(1, x->axisRect()->width());
  const double shift = (pan_start_x_ - event->position().x()) * per_pixel;
  x->setRange(pan_start_range_.lower + shift, pan_start_range_.upper + shift);
  replot(QCustomPlot::rpQueuedReplot);
}

void LiveChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (!panning_) {
    QCustomPlot::mouseReleaseEvent(event);
    return;
  }
  // Cleared before the request, because apply() leaves the range alone while panning_ is set and
  // could not show the core's answer.
  panning_ = false;
  request_view(time_axis()->range());
}

void LiveChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  QCustomPlot::mouseDoubleClickEvent(event);
  emit reset_requested();
}

void LiveChartView::show_time_format(bool seconds) {
  const QString& title = seconds ? kTitleWithSeconds : kTitleWithoutSeconds;
  for (QCPAxisRect* r : {areas_.upper, areas_.lower})
    if (r->axis(QCPAxis::atBottom)->label() != title) r->axis(QCPAxis::atBottom)->setLabel(title);
}

// Without a reset, first_index may only grow, as the difference is cast to an unsigned count.
// append_position must equal the number of points left after trimming, or times_ no longer lines
// up with the graph keys.
void LiveChartView::apply(const ChartUpdate& u) {
  if (u.reset) {
    for (QCPGraph* g : graphs_) g->data()->clear();
    times_.clear();
    first_index_ = u.first_index;
  }
  if (u.first_index != first_index_) {
    // Going from first_index_ 100 to 103 removes keys below 103 and the first three times. The
    // remaining points keep their keys, so nothing is renumbered.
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
      // Each row of values holds one sample of all series; this gathers one column per graph.
      // Hidden series are filled too, so they are complete when made visible again.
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

  // While the user pans, the range under the mouse is the user's.
  const double start = static_cast<double>(first_index_) + u.view_start;
  if (!panning_) time_axis()->setRange(start, start + u.view_size);
  apply_axes(u);
  // The samples come every half second whichever page is shown; a chart
  // that is not shown is drawn once, when it shows, not on every sample.
  if (isVisible()) {
    replot(QCustomPlot::rpQueuedReplot);
  } else {
    replot_when_shown_ = true;
  }
}

void LiveChartView::showEvent(QShowEvent* event) {
  QCustomPlot::showEvent(event);
  if (!replot_when_shown_) return;
  replot_when_shown_ = false;
  // Draws immediately rather than queued, so the data held back while hidden appears with the
  // page.
  replot();
}

// An axis with a fixed range takes the core's limits; an automatic one is refitted on each update,
// after the new points are in the graphs.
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
    // The ChartAxis value is used as the index into u.axes, so the enum and that array must keep
    // the same order.
    const AxisRange& r = u.axes[static_cast<std::size_t>(a.axis)];
    if (!r.automatic) {
      a.qaxis->setRange(r.min, r.max);
      continue;
    }
    fit_value_axis(a.qaxis, graphs_);
  }
}

}  // namespace qrm::ui
