#pragma once
// Draws the live chart as the core publishes it: eight graphs placed by point
// number, the time of day as tick labels, the view and the axis ranges the
// core decided. Selecting a range of the time axis asks the core to zoom.

#include <qcustomplot.h>

#include <deque>
#include <memory>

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

 private:
  class TimeTicker;
  void apply_axes(const ChartUpdate& update);

  StackedPlot areas_;
  std::array<QCPGraph*, kChartSeriesCount> graphs_{};
  std::deque<std::int64_t> times_;  // local time of each held point
  std::int64_t first_index_ = 0;
};

}  // namespace qrm::ui
