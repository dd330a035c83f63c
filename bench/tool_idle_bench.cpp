// The tool connected and idle: the real qrm-service --headless against the
// real qrm-sim over loopback TCP, where the service cycle runs every 100 ms
// (a check walk, a refresh walk of three bulk reads, the status strip, the
// chart and history timers). Its CPU time over a window of wall time, from
// /proc/<pid>/stat, is its share of one core; the budget is 3 %.
//
// Counters:
//   pct_core      the tool's share of one core, in percent
//   sim_pct_core  the simulator's, for the record
//   seconds       the length of the window
//   resolution_pct  one clock tick of /proc's accounting over the window
//   bulk_reads_per_s  refresh requests the simulator saw, to show the
//                 tool was cycling (three per 100 ms tick)
// QRM_BENCH_IDLE_SECONDS sets the window (10 s by default; the smoke run in
// the test suite takes 1 s).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "cpu_time.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace {

using namespace std::chrono_literals;

using bench::cpu_seconds;

constexpr auto kConnectWait = 20s;
// The connection reads every limit and value once; that is not idle.
constexpr auto kSettle = 1s;
constexpr double kDefaultWindowSeconds = 10.0;

std::size_t bulk_reads_seen(const qrm::test::SimProcess& sim) {
  std::size_t n = 0;
  for (const std::string& line : sim.lines()) {
    if (line.find(" < ") != std::string::npos && line.find("?PX") != std::string::npos) ++n;
  }
  return n;
}

double window_seconds() {
  const char* text = std::getenv("QRM_BENCH_IDLE_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : kDefaultWindowSeconds;
  return seconds > 0 ? seconds : kDefaultWindowSeconds;
}

void BM_ToolConnectedIdleCpu(benchmark::State& state) {
  const std::string address = qrm::test::unique_loopback();
  // The trace shows that the tool kept cycling: three bulk reads per tick.
  qrm::test::SimProcess sim({"--listen", address + ":50000", "--trace"});
  if (!sim.ok()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  qrm::test::ToolProcess tool;
  if (!tool.start({"--headless", "/IP", address})) {
    state.SkipWithError("the tool did not start");
    return;
  }
  if (!tool.wait_for_text("status: Connected", kConnectWait)) {
    state.SkipWithError("the tool did not connect");
    return;
  }
  std::this_thread::sleep_for(kSettle);

  const auto window = std::chrono::duration<double>(window_seconds());
  double tool_share = 0;
  double sim_share = 0;
  double seconds = 0;
  std::size_t bulk_reads = 0;
  for (auto _ : state) {
    const std::size_t reads_before = bulk_reads_seen(sim);
    const auto tool_before = cpu_seconds(tool.pid());
    const auto sim_before = cpu_seconds(sim.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(window);
    const auto tool_after = cpu_seconds(tool.pid());
    const auto sim_after = cpu_seconds(sim.pid());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bulk_reads = bulk_reads_seen(sim) - reads_before;
    if (!tool_before || !tool_after || !sim_before || !sim_after) {
      state.SkipWithError("a process ended");
      return;
    }
    tool_share = (*tool_after - *tool_before) / seconds;
    sim_share = (*sim_after - *sim_before) / seconds;
  }
  // An idle figure is only one if the link stayed up all along.
  if (tool.count_text("Communication error with Device") > 0) {
    state.SkipWithError("the link was lost during the window");
    return;
  }
  state.counters["pct_core"] = 100.0 * tool_share;
  state.counters["sim_pct_core"] = 100.0 * sim_share;
  state.counters["seconds"] = seconds;
  // /proc counts in clock ticks: the figure is only this fine.
  state.counters["resolution_pct"] = 100.0 / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
  state.counters["bulk_reads_per_s"] = static_cast<double>(bulk_reads) / seconds;
}
BENCHMARK(BM_ToolConnectedIdleCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
