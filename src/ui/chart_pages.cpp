/*
 * Builds the two chart pages, each with a chart that takes the spare width and a column of
 * settings groups beside it. The small helpers turn names, captions and start values into group
 * boxes, and side_column stacks those boxes in an upper and a lower block. No signal is connected
 * here: the controls carry names, the binding finds them by these, and the chart is reached
 * through chart(). Renaming a control here therefore cuts it off from whatever looks it up by the
 * old name.
 */
#include "ui/chart_pages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "monitor/live_chart.h"
#include "ui/group_builder.h"
#include "ui/fast_chart_view.h"
#include "ui/live_chart_view.h"
#include "ui/stacked_plot.h"

namespace qrm::ui {

namespace {

// One row of a curve group: name goes to make_check_box as the control name, checked is the state
// the box starts in.
struct CurveBox {
  const char* name;
  std::string_view caption;
  Color color;
  bool checked;
};

// A small label filled with the curve's colour is the legend.
QWidget* swatch(Color c) {
  auto* l = new QLabel;
  // The name comes from the colour, so blue gives label_swatch_0_0_255. Two blue swatches on one
  // page share it, which does no harm to the binding because swatches are not marked as controls.
  l->setObjectName(QStringLiteral("label_swatch_%1_%2_%3").arg(c.r).arg(c.g).arg(c.b));
  l->setFixedSize(l->fontMetrics().height(), l->fontMetrics().height());
  // A plain label leaves its background unpainted; without this the palette colour set below would
  // not show.
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, QColor(c.r, c.g, c.b));
  l->setPalette(p);
  return l;
}

// enabled holds for the whole group and is independent of the ticks, so a locked group can still
// show its boxes as checked.
QGroupBox* curve_group(std::initializer_list<CurveBox> boxes, bool enabled) {
  GroupBuilder g("Value");
  for (const CurveBox& b : boxes) {
    QCheckBox* box = make_check_box(b.name, b.caption, b.checked);
    box->setEnabled(enabled);
    auto* row = new QHBoxLayout;
    row->addWidget(swatch(b.color));
    row->addWidget(box, 1);
    g.wide(row);
  }
  return g.box();
}

// Auto Scale starts checked, and the two design texts are only what the Min and Max boxes hold at
// first.
QGroupBox* axis_group(std::string_view title, const char* auto_scale, const char* min_box,
                      const char* max_box, std::string_view min_design, std::string_view max_design) {
  GroupBuilder g(title);
  g.wide(make_check_box(auto_scale, "Auto Scale", true));
  g.line("Min", make_text_box(min_box, min_design));
  g.line("Max", make_text_box(max_box, max_design));
  return g.box();
}

// The two stretches have equal weight, so spare height is split evenly below each block: with 200
// pixels to spare, 100 go between the blocks and 100 below the lower one.
QWidget* side_column(std::initializer_list<QWidget*> top, std::initializer_list<QWidget*> bottom) {
  auto* side = new QWidget;
  auto* v = new QVBoxLayout(side);
  v->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : top) v->addWidget(w);
  v->addStretch(1);
  for (QWidget* w : bottom) v->addWidget(w);
  v->addStretch(1);
  return side;
}

// A colour tells curves apart only within one group; the upper and the lower group both start with
// blue and red.
constexpr Color kBlue{0, 0, 255};
constexpr Color kRed{255, 0, 0};
constexpr Color kOrange{255, 128, 0};
constexpr Color kGreen{0, 128, 0};

}  // namespace

ChartPage::ChartPage(QWidget* parent) : QWidget(parent), chart_(new LiveChartView) {
  // Entry 0 is the upper left axis, 1 the lower left and 2 the lower right. The names are passed
  // on through data(), which drops the length, so each must view a whole null-terminated string.
  const auto& a = kChartAxes;
  GroupBuilder general("General Settings");
  general.line("Chart Area [min]", make_text_box("textBox_Chart_Temp_NrOfPoints", "10"),
               make_button("button_Chart_Temp_Set", "Set"));
  general.wide(make_check_box("checkBox_Chart_Temp_AutoScroll", "Auto Scroll", true));

  // Until the chart has been seen the curve boxes are locked (all drawn).
  QWidget* side = side_column({curve_group({{"checkBox_Chart_ObjTemp1", "Object Temp 1", kBlue, true},
                                            {"checkBox_Chart_ObjTemp2", "Object Temp 2", kRed, true}},
                                           false),
                               axis_group("Left Y Axis Scale", a[0].auto_scale.data(), a[0].min_box.data(),
                                          a[0].max_box.data(), a[0].min_design, a[0].max_design),
                               general.box()},
                              {curve_group({{"checkBox_Chart_Current1", "Output Current 1", kBlue, true},
                                            {"checkBox_Chart_Current2", "Output Current 2", kRed, true},
                                            {"checkBox_Chart_CtrVar1", "Control Variable 1", kOrange, true},
                                            {"checkBox_Chart_CtrVar2", "Control Variable 2", kGreen, true}},
                                           false),
                               axis_group("Left Y Axis Scale", a[1].auto_scale.data(), a[1].min_box.data(),
                                          a[1].max_box.data(), a[1].min_design, a[1].max_design),
                               axis_group("Right Y Axis Scale", a[2].auto_scale.data(), a[2].min_box.data(),
                                          a[2].max_box.data(), a[2].min_design, a[2].max_design)});
  // The chart was created without a parent; adding it to this layout makes the page its owner.
  auto* h = new QHBoxLayout(this);
  h->addWidget(chart_, 1);
  h->addWidget(side);
}

// Unlike on the other page, the curve boxes can be used from the start and only the first
// temperature and the first current are ticked. The axis names are written out here instead of
// being read from kChartAxes.
FastChartPage::FastChartPage(QWidget* parent) : QWidget(parent), chart_(new FastChartView) {
  static constexpr std::string_view kPoints[] = {"100", "500", "1000", "2000", "4000", "10000"};
  GroupBuilder general("General Settings");
  general.line("Nr of Points", make_combo_box("comboBox_FastChartNrOfPoints", kPoints, false));
  general.wide(make_button("button_FastChartLoadData", "Load Data"));
  general.wide(make_plain_label("label_FastChart_PointsInCache", "Points in cache: 0"));

  QWidget* side =
      side_column({curve_group({{"checkBox_FastChart_ObjTemp1", "Object Temp 1", kBlue, true},
                                {"checkBox_FastChart_ObjTemp2", "Object Temp 2", kRed, false}},
                               true),
                   axis_group("Left Y Axis Scale", "checkBox_FastChart_ObjT_AutoScale",
                              "textBox_FastChart_ObjT_Min", "textBox_FastChart_ObjT_Max", "0", "200"),
                   general.box()},
                  {curve_group({{"checkBox_FastChart_Current1", "Output Current 1", kBlue, true},
                                {"checkBox_FastChart_Current2", "Output Current 2", kRed, false},
                                {"checkBox_FastChart_CtrlV1", "Control Variable 1", kOrange, false},
                                {"checkBox_FastChart_CtrlV2", "Control Variable 2", kGreen, false}},
                               true),
                   axis_group("Left Y Axis Scale", "checkBox_FastChart_Current_AutoScale",
                              "textBox_FastChart_Current_Min", "textBox_FastChart_Current_Max", "0", "10"),
                   axis_group("Right Y Axis Scale", "checkBox_FastChart_CtrlV_AutoScale",
                              "textBox_FastChart_CtrlV_Min", "textBox_FastChart_CtrlV_Max", "-100", "100")});
  auto* h = new QHBoxLayout(this);
  h->addWidget(chart_, 1);
  h->addWidget(side);
}

}  // namespace qrm::ui
