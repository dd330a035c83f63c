// The window on the Monitor page: CPU per service tick while the window
// applies and draws what the tick changed, against the same ticks with no
// window (headless), both measured in the same run on the same core.
//
// The core runs its real service cycle against the real simulator over
// loopback TCP, so a tick costs what it costs a user: the link's requests,
// the walks, the status steps. Every value of the Monitor page changes on
// every tick (a tick's worth of changing values, the most work the page
// gets): after the refresh walk has read the device, the benchmark's hook
// gives each of the page's value labels the other of two texts, made in
// advance, so the headless side pays only the form model's updates. The
// output power and the readouts of the bottom strip follow from them as the
// cycle computes them. The window is offscreen (QT_QPA_PLATFORM=offscreen);
// the core and the window share this thread, one tick at a time, so every
// change a tick makes is applied and drawn before the next tick starts.
//
// Counters:
//   ratio_to_headless      CPU per tick with the window × without (budget <= 2)
//   us_per_tick            CPU per tick with the window, µs
//   headless_us_per_tick   CPU per tick without a window, µs (before and after)
//   values_per_tick        the page's value labels changed on each tick
//   layout_requests_per_tick  layout requests the window's widgets received per
//                          tick (after the first ticks: a value change repaints
//                          its label and lays out nothing)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "params/catalogue.h"
#include "platform/number_format.h"
#include "sim_child.h"
#include "support/test_env.h"
#include "ui/core_bridge.h"
#include "ui/main_window.h"

namespace {

using namespace qrm;

constexpr int kTicks = 300;
constexpr int kWarmUpTicks = 20;
constexpr int kProbeTicks = 20;
constexpr const char* kMonitorPage = "tabPage_Monitor";

test::TestHome& home() {
  static test::TestHome h;
  return h;
}

QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_monitor_page_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's memory and settings go to a folder of the run's own.
    setenv("XDG_CONFIG_HOME", home().config_home().c_str(), 1);
    setenv("XDG_DATA_HOME", home().data_home().c_str(), 1);
    return new QApplication(argc, argv);
  }();
  return *a;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the layout requests any widget of the window receives.
class LayoutRequestCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) ++count;
    return false;
  }
};

// The Monitor page's value labels, each with two texts to alternate between.
struct ChangingValues {
  struct Value {
    Control* label;
    std::array<std::string, 2> text;
  };
  std::vector<Value> values;
  unsigned tick = 0;

  void bind(FormModel& form) {
    const NumberFormat format = current_number_format();
    int i = 0;
    for (const CatalogueRow& row : catalogue()) {
      if (row.kind != RowKind::Value || row.page != kMonitorPage) continue;
      const double v = 20.0 + 0.37 * i++;
      Value value{&form.label(row.label), {}};
      for (unsigned k = 0; k < 2; ++k)
        value.text[k] = row.decimals >= 0 ? format.format_fixed(v + 0.1 * k, row.decimals)
                                          : format.format_general(v + 0.1 * k);
      values.push_back(std::move(value));
    }
  }
  void next() {
    ++tick;
    for (Value& v : values) v.label->set_text(v.text[tick % 2]);
  }
};

class Rig {
 public:
  Rig()
      : address_(test::unique_loopback()),
        sim_({"--listen", address_ + ":50000"}),
        core_(system_clock(), system_multimedia_timer(), [this](CycleHooks& h) {
          h.PAR_Config = [this, walk = h.PAR_Config](WalkMode mode) {
            walk(mode);
            if (mode == WalkMode::Refresh) values_.next();
          };
        }) {
    if (!sim_.ready()) return;
    core_.start({"qrm-service", "/IP", address_});
    values_.bind(core_.form());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!core_.link().gbServiceComOK && std::chrono::steady_clock::now() < deadline) {
      if (core_.loop().run_ready() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ok_ = core_.link().gbServiceComOK;
  }
  ~Rig() { core_.shutdown(); }

  bool ok() { return ok_ && core_.link().gbServiceComOK; }
  std::size_t values() const { return values_.values.size(); }

  // One tick of the service cycle, then whatever the window has to do for
  // it (nothing without a window).
  void tick() {
    core_.timer_com().follow_at_once();
    core_.loop().run_ready();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // CPU per tick over `n` ticks, µs.
  double cpu_us_per_tick(int n) {
    const double start = process_cpu_seconds();
    for (int i = 0; i < n; ++i) tick();
    return (process_cpu_seconds() - start) * 1e6 / n;
  }

  void show_window() {
    window_ = std::make_unique<ui::MainWindow>();
    bridge_ = std::make_unique<ui::CoreBridge>(
        *window_, ui::CoreParts{core_.loop(), core_.form(), core_.input(), &core_.live_chart(), {},
                                &core_.fast_chart()});
    bridge_->attach();
    window_->show();
    if (auto* tabs = window_->findChild<QTabWidget*>("tabControl1"))
      tabs->setCurrentWidget(window_->page(kMonitorPage));
    for (int i = 0; i < 10; ++i) {
      core_.loop().run_ready();
      QCoreApplication::processEvents();
    }
  }
  void hide_window() {
    bridge_->detach();
    window_->hide();
    QCoreApplication::processEvents();
  }
  QWidget* window() { return window_.get(); }

 private:
  std::string address_;
  bench::SimChild sim_;
  ChangingValues values_;
  ServiceCore core_;
  std::unique_ptr<ui::MainWindow> window_;
  std::unique_ptr<ui::CoreBridge> bridge_;
  bool ok_ = false;
};

void BM_MonitorPageTick(benchmark::State& state) {
  app();
  Rig rig;
  if (!rig.ok()) {
    state.SkipWithError("simulator or tool did not come up");
    return;
  }
  rig.cpu_us_per_tick(kWarmUpTicks);
  const double headless_before = rig.cpu_us_per_tick(kTicks);

  rig.show_window();
  // The first values give the labels the room they keep.
  rig.cpu_us_per_tick(kWarmUpTicks);
  const double start = process_cpu_seconds();
  for (auto _ : state) rig.tick();
  const double window_us = (process_cpu_seconds() - start) * 1e6 / static_cast<double>(state.iterations());

  LayoutRequestCounter counter;
  app().installEventFilter(&counter);
  rig.cpu_us_per_tick(kProbeTicks);
  app().removeEventFilter(&counter);

  rig.hide_window();
  const double headless_after = rig.cpu_us_per_tick(kTicks);
  if (!rig.ok()) {
    state.SkipWithError("the link dropped during the run");
    return;
  }
  const double headless = (headless_before + headless_after) / 2;
  state.counters["us_per_tick"] = window_us;
  state.counters["headless_us_per_tick"] = headless;
  state.counters["ratio_to_headless"] = headless > 0 ? window_us / headless : 0;
  state.counters["values_per_tick"] = static_cast<double>(rig.values());
  state.counters["layout_requests_per_tick"] = static_cast<double>(counter.count) / kProbeTicks;
}
BENCHMARK(BM_MonitorPageTick)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
