/*
 * Builds a two-area plot and scales its value axes. setup_stacked_plot must run before graphs are
 * attached, because it discards the plot's existing axes. The axis rects it returns go to
 * value_axis, which picks the axis for a graph, and fit_value_axis rescales such an axis from the
 * graphs' data.
 */
#include "ui/stacked_plot.h"

#include "platform/number_format.h"
#include "ui/group_builder.h"

namespace qrm::ui {

namespace {

// Value ticks in the user's number format, like every number beside them
// on the page (the desktop's locale may differ from --locale).
class UserNumberTicker : public QCPAxisTicker {
 protected:
  QString getTickLabel(double tick, const QLocale&, QChar format, int precision) override {
    // The C locale writes '.' as the decimal point, so one replacement is enough: with ',' set,
    // 21.5 becomes 21,5.
    QString text = QLocale::c().toString(tick, format.toLatin1(), precision);
    text.replace(QChar('.'), qstr(current_number_format().decimal_separator()));
    return text;
  }
};

}  // namespace

StackedPlot setup_stacked_plot(QCustomPlot* plot, const StackedPlotTitles& titles) {
  StackedPlot s;
  // This deletes the default axis rect, so plot->xAxis and plot->yAxis cannot be used afterwards.
  plot->plotLayout()->clear();
  s.upper = new QCPAxisRect(plot);
  s.lower = new QCPAxisRect(plot);
  plot->plotLayout()->addElement(0, 0, s.upper);
  plot->plotLayout()->addElement(1, 0, s.lower);

  // The same left and right margins keep the two time axes aligned.
  auto* margins = new QCPMarginGroup(plot);
  for (QCPAxisRect* r : {s.upper, s.lower}) {
    r->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    r->axis(QCPAxis::atBottom)->setLabel(qstr(titles.time));
    r->setRangeDrag(Qt::Horizontal);
    r->setRangeZoom(Qt::Horizontal);
  }
  auto values = QSharedPointer<QCPAxisTicker>(new UserNumberTicker);
  for (QCPAxis* a : {s.upper->axis(QCPAxis::atLeft), s.lower->axis(QCPAxis::atLeft), s.lower->axis(QCPAxis::atRight)})
    a->setTicker(values);
  s.upper->axis(QCPAxis::atLeft)->setLabel(qstr(titles.upper_left));
  s.lower->axis(QCPAxis::atLeft)->setLabel(qstr(titles.lower_left));
  QCPAxis* right = s.lower->axis(QCPAxis::atRight);
  right->setVisible(true);
  right->setLabel(qstr(titles.lower_right));
  right->grid()->setVisible(false);

  // The link runs one way: dragging the lower area does not move the upper one.
  QObject::connect(s.upper->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                   s.lower->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::setRange));
  return s;
}

QCPAxis* value_axis(const StackedPlot& plot, bool upper, bool right) {
  QCPAxisRect* r = upper ? plot.upper : plot.lower;
  return r->axis(right ? QCPAxis::atRight : QCPAxis::atLeft);
}

void fit_value_axis(QCPAxis* axis, std::span<QCPGraph* const> graphs) {
  bool any = false;
  QCPRange range;
  for (QCPGraph* g : graphs) {
    if (g->valueAxis() != axis || !g->visible()) continue;
    bool found = false;
    // No key range is passed, so points outside the visible time span count too.
    const QCPRange gr = g->getValueRange(found);
    if (!found) continue;
    if (!any) {
      range = gr;
      any = true;
    } else {
      range.expand(gr);
    }
  }
  if (!any) return;
  // A flat 20 becomes 19 to 21 here, and the padding below makes it 18.9 to 21.1.
  if (range.size() <= 0.0) {
    range.lower -= 1.0;
    range.upper += 1.0;
  }
  const double pad = range.size() * 0.05;
  axis->setRange(range.lower - pad, range.upper + pad);
}

}  // namespace qrm::ui
