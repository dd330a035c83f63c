// The fast chart, offscreen: loading a snapshot of 6 x 10,000 points into the
// view and replotting it, against a replot of the same view holding one
// point per series, in the same run. Budget: load and replot at most 10 ms.
//
// Counters: load_replot_ms (6 x 10,000), baseline_replot_ms (one point).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "recorder/fast_chart.h"
#include "ui/fast_chart_view.h"
#include "offscreen_app.h"

namespace {

QApplication& app() { return qrm::bench::offscreen_app(); }

qrm::FastChartUpdate snapshot(std::size_t points) {
  qrm::FastChartUpdate u;
  u.data = true;
  u.visible.fill(true);
  for (std::size_t k = 0; k < points; ++k) {
    u.times_ms.push_back(static_cast<std::int64_t>(k) * 11);
    for (std::size_t s = 0; s < u.values.size(); ++s)
      u.values[s].push_back(static_cast<float>(25 + 10 * std::sin(static_cast<double>(k) / 300.0 + s)));
  }
  return u;
}

double load_and_replot_ms(qrm::ui::FastChartView& view, const qrm::FastChartUpdate& u) {
  const auto t0 = std::chrono::steady_clock::now();
  view.apply(u);
  view.replot(QCustomPlot::rpImmediateRefresh);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void fast_chart_load_replot(benchmark::State& state) {
  app();
  qrm::ui::FastChartView view;
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  const qrm::FastChartUpdate full = snapshot(10000);
  const qrm::FastChartUpdate one = snapshot(1);
  double full_ms = 0.0, one_ms = 0.0;
  std::int64_t n = 0;
  for (auto _ : state) {
    one_ms += load_and_replot_ms(view, one);
    full_ms += load_and_replot_ms(view, full);
    ++n;
  }
  state.counters["load_replot_ms"] = n ? full_ms / static_cast<double>(n) : 0.0;
  state.counters["baseline_replot_ms"] = n ? one_ms / static_cast<double>(n) : 0.0;
  state.counters["ratio_to_baseline"] = one_ms > 0 ? full_ms / one_ms : 0.0;
}

}  // namespace

BENCHMARK(fast_chart_load_replot)->Unit(benchmark::kMillisecond);
