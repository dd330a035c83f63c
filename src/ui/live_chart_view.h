#pragma once
// Draws the live chart as the core publishes it: eight graphs placed by point
// number, the time of day as tick labels (with seconds when the view is short,
// as many as have room),
// the view and the axis ranges the core decided. The core owns the view, so
// every way of changing it becomes a request to the core:
//   - dragging a box with the left button zooms into that time range;
//   - the wheel zooms the time axis around the mouse;
//   - dragging with the right or middle button (or Ctrl and the left) pans;
//   - a double click goes back to the time window and the newest samples.

#include <qcustomplot.h>

#include <memory>
#include <vector>

#include "monitor/live_chart.h"
#include "ui/stacked_plot.h"

namespace qrm::ui {

class LiveChartView : public QCustomPlot {
  Q_OBJECT
 public:
  explicit LiveChartView(QWidget* parent = nullptr);

  void apply(const ChartUpdate& update);
  std::size_t point_count() const { return times_.size(); }
  QCPGraph* series(int index) const { return graphs_[static_cast<std::size_t>(index)]; }
  const StackedPlot& areas() const { return areas_; }

 signals:
  // A range of held positions the user selected to look at.
  void zoom_requested(double start, double size);
  // Back to the chart's time window.
  void reset_requested();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class TimeTicker;
  void apply_axes(const ChartUpdate& update);
  QCPAxis* time_axis() const;
  void request_view(const QCPRange& range);
  // The time axes' titles name the labels' format.
  void show_time_format(bool seconds);

  StackedPlot areas_;
  std::array<QCPGraph*, kChartSeriesCount> graphs_{};
  std::vector<std::int64_t> times_;  // local time of each held point
  std::int64_t first_index_ = 0;
  QSharedPointer<TimeTicker> ticker_;
  // A pan in progress: where it started, and the range then.
  bool panning_ = false;
  double pan_start_x_ = 0;
  QCPRange pan_start_range_;
  // Data came while the chart was not shown; it is drawn when it shows.
  bool replot_when_shown_ = false;
};

}  // namespace qrm::ui
