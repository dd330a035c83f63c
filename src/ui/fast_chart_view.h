#pragma once
// Draws the fast chart's snapshot as the core publishes it: six graphs placed
// by index in two stacked areas, each tick labelled with its set's time as
// "mm:ss.fff". A click places the time cursor in both areas, dragging a
// rectangle zooms both time axes to the range, a double click shows all
// points again. A new snapshot resets the zoom.

#include <qcustomplot.h>

#include <array>
#include <vector>

#include "recorder/fast_chart.h"
#include "ui/stacked_plot.h"

namespace qrm::ui {

class FastChartView : public QCustomPlot {
  Q_OBJECT
 public:
  explicit FastChartView(QWidget* parent = nullptr);

  void apply(const FastChartUpdate& update);
  std::size_t point_count() const { return times_.size(); }
  QCPGraph* series(int index) const { return graphs_[static_cast<std::size_t>(index)]; }
  const StackedPlot& areas() const { return areas_; }
  // The full time range of the snapshot.
  void reset_zoom();
  // The time cursor at index position x (both areas).
  void place_cursor(double x);
  double cursor() const { return cursor_x_; }

 private:
  class TimeTicker;
  void apply_axes();

  StackedPlot areas_;
  std::array<QCPGraph*, kFastChartSeriesCount> graphs_{};
  std::array<QCPItemStraightLine*, 2> cursors_{};
  std::vector<std::int64_t> times_;
  std::array<FastChartRange, kFastChartAxisCount> axes_{};
  double cursor_x_ = -1.0;
};

}  // namespace qrm::ui
