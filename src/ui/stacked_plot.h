#pragma once
// Two plot areas one above the other with aligned time axes; the lower area
// follows the upper area's time view. Both charts of the window use it.

#include <qcustomplot.h>

#include <span>
#include <string_view>

namespace qrm::ui {

struct StackedPlotTitles {
  std::string_view time;
  std::string_view upper_left;
  std::string_view lower_left;
  std::string_view lower_right;
};

struct StackedPlot {
  QCPAxisRect* upper = nullptr;
  QCPAxisRect* lower = nullptr;
};

StackedPlot setup_stacked_plot(QCustomPlot* plot, const StackedPlotTitles& titles);

// The value axis a series of the given area and side draws on.
QCPAxis* value_axis(const StackedPlot& plot, bool upper, bool right);

// An automatic value axis: the range of every shown point of the graphs drawn
// on it, plus 5 % each side (a flat range opens by 1 each side); zero is not
// forced in. An axis with no shown point keeps its range.
void fit_value_axis(QCPAxis* axis, std::span<QCPGraph* const> graphs);

}  // namespace qrm::ui
