// The window on the Monitor page: CPU per service tick while the window
// applies and draws what the tick changed, against the same ticks with no
// window (headless), both measured in the same run on the same core.
//
// The core runs its real service cycle against the real simulator over
// loopback TCP, so a tick costs what it costs a user: the link's requests,
// the walks, the status steps. Every measured value of the Monitor page
// changes on every tick, as on a running device with noise in its last digit
// (the most work a tick gives the page; only what the device is, the limits
// of its mode and the error status stay): after the refresh walk has read
// the device, the benchmark's hook gives each of these labels the other of
// two texts, made in advance, so the headless side pays only the form
// model's updates. The output power and the readouts of the bottom strip
// follow from them as the cycle computes them. The window is offscreen (QT_QPA_PLATFORM=offscreen);
// the core and the window share this thread, one tick at a time, so every
// change a tick makes is applied and drawn before the next tick starts.
//
// Counters:
// The core takes turns, nine rounds of 100 ticks each way; each figure is the
// median of the rounds.
//
//   ratio_to_headless      CPU per tick with the window × without (budget <= 2)
//   us_per_tick            CPU per tick with the window, µs
//   view_us_per_tick       of that, what the window's side spent applying and
//                          drawing, µs
//   headless_us_per_tick   CPU per tick without a window, µs
//   values_per_tick        the page's value labels the hook changes on each
//                          tick (the output power and the strip come on top)
//   layout_requests_per_tick  layout requests the window's widgets received per
//                          tick (after the first ticks: a value change repaints
//                          its label and lays out nothing)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/service_core.h"
#include "params/catalogue.h"
#include "platform/number_format.h"
#include "offscreen_app.h"
#include "sim_child.h"
#include "support/test_env.h"
#include "ui/core_bridge.h"
#include "ui/main_window.h"

namespace {

using namespace qrm;

constexpr int kRounds = 9;
constexpr int kTicksPerRound = 100;
constexpr int kWarmUpTicks = 20;
constexpr int kProbeTicks = 20;
constexpr const char* kMonitorPage = "tabPage_Monitor";
// Groups of the page whose values a running device does not change from tick
// to tick: what the device is, the limits of its temperature mode, and the
// error status (while there is no error).
constexpr std::string_view kSteadyGroups[] = {
    "Firmware and Hardware Versions",
    "Device Temperature Mode (Standard or Extended)",
    "Error Status",
};

test::TestHome& home() {
  static test::TestHome h;
  return h;
}

QApplication& app() {
  static QApplication& a = [] () -> QApplication& {
    // The window's memory and settings go to a folder of the run's own.
    setenv("XDG_CONFIG_HOME", home().config_home().c_str(), 1);
    setenv("XDG_DATA_HOME", home().data_home().c_str(), 1);
    return qrm::bench::offscreen_app();
  }();
  return a;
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
      if (std::find(std::begin(kSteadyGroups), std::end(kSteadyGroups), row.group) != std::end(kSteadyGroups))
        continue;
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
  // it (without a view, no window work at all).
  void tick() {
    core_.timer_com().follow_at_once();
    core_.loop().run_ready();
    if (!bridge_) return;
    const double view_start = process_cpu_seconds();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    view_s_ += process_cpu_seconds() - view_start;
  }
  // CPU per tick over `n` ticks, µs.
  double cpu_us_per_tick(int n) {
    const double start = process_cpu_seconds();
    for (int i = 0; i < n; ++i) tick();
    return (process_cpu_seconds() - start) * 1e6 / n;
  }
  // CPU spent applying and drawing since the last call, seconds.
  double take_view_seconds() { return std::exchange(view_s_, 0.0); }

  void show_window() {
    window_ = std::make_unique<ui::MainWindow>();
    window_->show();
    if (auto* tabs = window_->findChild<QTabWidget*>("tabControl1"))
      tabs->setCurrentWidget(window_->page(kMonitorPage));
    QCoreApplication::processEvents();
  }
  // The window takes the core's changes from now on, starting with a
  // snapshot of everything.
  void attach_view() {
    bridge_ = std::make_unique<ui::CoreBridge>(
        *window_, ui::CoreParts{core_.loop(), core_.form(), core_.input(), &core_.live_chart(), {},
                                &core_.fast_chart()});
    bridge_->attach();
    for (int i = 0; i < 10; ++i) {
      core_.loop().run_ready();
      QCoreApplication::processEvents();
    }
  }
  // The core runs on as headless: its changes go nowhere.
  void detach_view() {
    bridge_->detach();
    bridge_.reset();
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
  double view_s_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MonitorPageTick(benchmark::State& state) {
  app();
  Rig rig;
  if (!rig.ok()) {
    state.SkipWithError("simulator or tool did not come up");
    return;
  }
  rig.show_window();
  rig.cpu_us_per_tick(kWarmUpTicks);
  // Rounds of headless ticks and window ticks in turn, so that the load of
  // the machine falls on both alike.
  std::vector<double> ratios, window_us, headless_us, view_us;
  LayoutRequestCounter counter;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const double headless = rig.cpu_us_per_tick(kTicksPerRound);
      rig.attach_view();
      // The first values give the labels the room they keep.
      rig.cpu_us_per_tick(kWarmUpTicks);
      rig.take_view_seconds();
      const double window = rig.cpu_us_per_tick(kTicksPerRound);
      view_us.push_back(rig.take_view_seconds() * 1e6 / kTicksPerRound);
      if (round == 0) {

        app().installEventFilter(&counter);
        rig.cpu_us_per_tick(kProbeTicks);
        app().removeEventFilter(&counter);
      }
      rig.detach_view();
      headless_us.push_back(headless);
      window_us.push_back(window);
      ratios.push_back(headless > 0 ? window / headless : 0);
    }
  }
  if (!rig.ok()) {
    state.SkipWithError("the link dropped during the run");
    return;
  }
  state.counters["ratio_to_headless"] = median(ratios);
  state.counters["us_per_tick"] = median(window_us);
  state.counters["headless_us_per_tick"] = median(headless_us);
  state.counters["view_us_per_tick"] = median(view_us);
  state.counters["values_per_tick"] = static_cast<double>(rig.values());
  state.counters["layout_requests_per_tick"] = static_cast<double>(counter.count) / kProbeTicks;
}
BENCHMARK(BM_MonitorPageTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
