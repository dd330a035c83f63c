// The TCP command server: a "Get Parameter" round trip through the server as
// a ratio to the service-cycle period measured in the same run (the reply
// comes at the end of the tick after the request; the budget is one tick plus
// 1 ms on average), and the tool's CPU while a client sends requests back to
// back. The tool's core runs in this process against the real simulator; the
// client is a plain blocking socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "ask_core.h"
#include "cpu_time.h"
#include "plain_io.h"
#include "platform/child_process.h"
#include "support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::thread_cpu_seconds;

double process_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The simulator, the core on its own thread with the server on a free port,
// and the time of every tick's end (the server runs last but one in a tick).
class RemoteRig {
 public:
  RemoteRig()
      : core_(qrm::system_clock(), qrm::system_multimedia_timer(), [this](qrm::CycleHooks& h) {
          h.RaRoTCP_Run = [this, step = h.RaRoTCP_Run] {
            step();
            std::lock_guard lock(mutex_);
            tick_ends_.push_back(Clock::now());
          };
        }) {
    // The device and the server each on a loopback address of their own, so
    // runs side by side do not meet.
    const std::string address = qrm::test::unique_loopback();
    const std::string server = qrm::test::unique_loopback(0);
    ok_ = sim_.start({QRM_SIM_BINARY, "--listen", address + ":50000"});
    ok_ = ok_ &&
          sim_.wait_for_stdout([](const std::string& l) { return l == "ready"; }, std::chrono::seconds(10));
    thread_ = std::thread([this, address, server] {
      core_.start({"qrm-service", "--headless", "/IP", address, "/RaRoTCP_Interface", server + ":0"});
      core_.loop().run();
      core_.shutdown();
    });
    for (int i = 0; ok_ && i < 200 && !ask([](qrm::ServiceCore& c) { return c.link().gbServiceComOK; }); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int port =
        ask([](qrm::ServiceCore& c) { return static_cast<int>(c.remote_server().bound_port()); });
    fd_ = port > 0 ? qrm::bench::plain_tcp_connect(server, port) : -1;
    ok_ = ok_ && fd_ >= 0;
  }
  ~RemoteRig() {
    if (fd_ >= 0) ::close(fd_);
    core_.loop().quit();
    thread_.join();
    sim_.stop();
  }
  bool ok() const { return ok_; }

  template <class F>
  auto ask(F f) -> decltype(f(std::declval<qrm::ServiceCore&>())) {
    return qrm::bench::ask_core(core_, f);
  }

  // One blocking request and its reply line.
  bool query(const std::string& request, std::string& reply) {
    const std::string bytes = ">" + request + "\r";
    if (::send(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return false;
    reply.clear();
    char chunk[4096];
    while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      reply.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Mean time between tick ends since `since`, in seconds.
  double mean_tick_period(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    std::vector<Clock::time_point> ends;
    for (const auto& t : tick_ends_)
      if (t >= since) ends.push_back(t);
    if (ends.size() < 2) return 0;
    return std::chrono::duration<double>(ends.back() - ends.front()).count() /
           static_cast<double>(ends.size() - 1);
  }

 private:
  qrm::ChildProcess sim_;
  qrm::ServiceCore core_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Clock::time_point> tick_ends_;
  int fd_ = -1;
  bool ok_ = false;
};

constexpr const char* kTemperatureRequest =
    "Get Parameter|Monitor.CH1 Temperature Measurement.Object Temperature";

void BM_RemoteRoundTrip(benchmark::State& state) {
  RemoteRig rig;
  if (!rig.ok()) {
    state.SkipWithError("simulator or tool did not come up");
    return;
  }
  std::string reply;
  // The connection is accepted at a tick's end; the first reply waits for that too.
  rig.query(kTemperatureRequest, reply);
  const Clock::time_point start = Clock::now();
  double total = 0, worst = 0, best = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    if (!rig.query(kTemperatureRequest, reply) || reply.rfind(">", 0) != 0) {
      state.SkipWithError("no reply");
      return;
    }
    const double rtt = std::chrono::duration<double>(Clock::now() - t0).count();
    total += rtt;
    worst = std::max(worst, rtt);
    best = n == 0 ? rtt : std::min(best, rtt);
    ++n;
  }
  const double period = rig.mean_tick_period(start);
  const double mean = n > 0 ? total / static_cast<double>(n) : 0;
  state.counters["round_trip_ms"] = mean * 1e3;
  state.counters["tick_period_ms"] = period * 1e3;
  state.counters["fastest_ms"] = best * 1e3;
  state.counters["slowest_ms"] = worst * 1e3;
  state.counters["ratio_to_tick"] = period > 0 ? mean / period : 0;
  state.counters["budget_ratio"] = period > 0 ? (period + 0.001) / period : 0;
  // What the reply takes beyond the one tick it must wait for.
  state.counters["ms_over_tick"] = (mean - period) * 1e3;
}
BENCHMARK(BM_RemoteRoundTrip)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Back-to-back requests for state.range(0) seconds; the tool's CPU is the
// process's less this (client) thread's.
void BM_RemoteBackToBackCpu(benchmark::State& state) {
  RemoteRig rig;
  if (!rig.ok()) {
    state.SkipWithError("simulator or tool did not come up");
    return;
  }
  std::string reply;
  for (auto _ : state) {
    const double process0 = process_cpu_seconds(), client0 = thread_cpu_seconds();
    const Clock::time_point t0 = Clock::now();
    std::int64_t requests = 0;
    while (Clock::now() - t0 < std::chrono::seconds(state.range(0))) {
      if (!rig.query(kTemperatureRequest, reply)) {
        state.SkipWithError("no reply");
        return;
      }
      ++requests;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double tool = (process_cpu_seconds() - process0) - (thread_cpu_seconds() - client0);
    state.counters["tool_cpu_percent_of_core"] = 100.0 * tool / wall;
    state.counters["budget_percent"] = 5;
    state.counters["requests"] = static_cast<double>(requests);
  }
}
BENCHMARK(BM_RemoteBackToBackCpu)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
