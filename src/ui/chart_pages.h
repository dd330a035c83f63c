#pragma once
// The pages "Chart" and "Fast Chart": each a stacked chart with its side
// groups (curve check boxes with colour swatches, axis scaling, settings).

#include <QWidget>

namespace qrm::ui {

class LiveChartView;

class ChartPage : public QWidget {
  Q_OBJECT
 public:
  explicit ChartPage(QWidget* parent = nullptr);
  LiveChartView* chart() const { return chart_; }

 private:
  LiveChartView* chart_;
};

class FastChartView;

class FastChartPage : public QWidget {
  Q_OBJECT
 public:
  explicit FastChartPage(QWidget* parent = nullptr);
  FastChartView* chart() const { return chart_; }

 private:
  FastChartView* chart_;
};

}  // namespace qrm::ui
