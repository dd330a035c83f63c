// The window's speed, offscreen:
//  - a replot of the full live chart (8 x 50,400 points) against a replot of
//    the same chart holding one point per series, in the same run;
//  - the window's event-loop latency while the core is blocked in a slow
//    transaction, against the latency with the core idle.
// Budgets: replot at most 15 ms; latency while blocked at most 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/service_core.h"
#include "monitor/live_chart.h"
#include "ui/core_bridge.h"
#include "ui/live_chart_view.h"
#include "ui/main_window.h"
#include "offscreen_app.h"

namespace {

QApplication& app() { return qrm::bench::offscreen_app(); }

// A chart update holding `points` samples of eight plausible curves.
qrm::ChartUpdate chart_data(std::size_t points) {
  qrm::ChartUpdate u;
  u.reset = true;
  u.visible.fill(true);
  u.view_size = static_cast<double>(points);
  for (std::size_t i = 0; i < points; ++i) {
    u.times_ms.push_back(static_cast<std::int64_t>(i) * 500);
    std::array<float, qrm::kChartSeriesCount> row;
    for (int s = 0; s < qrm::kChartSeriesCount; ++s)
      row[static_cast<std::size_t>(s)] = static_cast<float>(25 + 10 * std::sin(i / 300.0 + s) + s);
    u.values.push_back(row);
  }
  return u;
}

void replot(benchmark::State& state, std::size_t points) {
  app();
  qrm::ui::LiveChartView view;
  view.resize(700, 600);
  view.show();
  view.apply(chart_data(points));
  QCoreApplication::processEvents();
  for (auto _ : state) {
    view.replot(QCustomPlot::rpImmediateRefresh);
  }
  state.counters["points"] = static_cast<double>(points * qrm::kChartSeriesCount);
}

void BM_ReplotOnePointPerSeries(benchmark::State& state) { replot(state, 1); }
void BM_ReplotFullLiveChart(benchmark::State& state) { replot(state, qrm::kChartPointLimit); }
BENCHMARK(BM_ReplotOnePointPerSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplotFullLiveChart)->Unit(benchmark::kMillisecond);

// Time from queueing an event on the window's thread to its handling, while
// the window repaints and applies what the core publishes.
void latency(benchmark::State& state, bool core_blocked) {
  app();
  qrm::ServiceCore core;
  qrm::ui::MainWindow window;
  qrm::ui::CoreBridge bridge(window, {core.loop(), core.form(), core.input(), &core.live_chart(), {}});
  core.start({"qrm-service"});
  core.timer_com().stop();
  bridge.attach();
  std::thread core_thread([&core] { core.loop().run(); });
  window.show();
  QCoreApplication::processEvents();

  std::atomic<bool> release{false};
  if (core_blocked) {
    // A transaction that waits as long as the benchmark runs.
    core.loop().post([&release] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  QObject target;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    bool handled = false;
    QMetaObject::invokeMethod(
        &target, [&handled] { handled = true; }, Qt::QueuedConnection);
    window.update();
    while (!handled) QCoreApplication::processEvents(QEventLoop::AllEvents);
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) * 1e-9);
  }
  release = true;
  bridge.release();
  core.loop().quit();
  core_thread.join();
  core.shutdown();
  bridge.detach();
}

void BM_WindowLatencyCoreIdle(benchmark::State& state) { latency(state, false); }
void BM_WindowLatencyCoreBlocked(benchmark::State& state) { latency(state, true); }
BENCHMARK(BM_WindowLatencyCoreIdle)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLatencyCoreBlocked)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
