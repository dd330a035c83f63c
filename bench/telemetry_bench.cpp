// Telemetry's cost, each against a plain baseline measured in the same run:
//
// BM_MetricsScrape: the real qrm-service --headless (on the real simulator
//   over loopback TCP) scraped back to back over one keep-alive connection.
//   Its CPU per scrape, from /proc, less what it uses idle meanwhile, and
//   beside it a plain blocking server in this process answering the same
//   request with the same bytes.
//     cpu_ms_per_scrape  the tool's CPU for one scrape, ms (budget <= 1)
//     ratio_to_plain     the same over the plain server's CPU per answer
//     page_bytes         the size of the page
// BM_MqttPublishCpu: two tools cycling side by side on two simulators over
//   the same window, one publishing to a real mosquitto at 1 s, one without
//   telemetry.
//     added_pct_core     the share of a core publishing adds (budget <= 0.5)
//     pct_core_with, pct_core_without, resolution_pct (one /proc clock tick)
// BM_TickWithAndWithout: two cores in this process, each on a simulator of
//   its own, one serving /metrics scraped every 50 ms and publishing to MQTT
//   every 100 ms, one without; the duration of their service cycles.
//     tick_ratio         mean cycle with telemetry over without (budget <= 1.1)
//     tick_ms_with, tick_ms_without
// QRM_BENCH_IDLE_SECONDS sets the windows (10 s by default; 1 s in the smoke
// run of the test suite).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "ask_core.h"
#include "cpu_time.h"
#include "plain_io.h"
#include "platform/child_process.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::cpu_seconds;
using bench::thread_cpu_seconds;

constexpr auto kConnectWait = 20s;
constexpr auto kSettle = 1s;
constexpr double kDefaultWindowSeconds = 10.0;
constexpr int kScrapes = 500;
constexpr int kMetricsPort = 9464;
constexpr int kBrokerPort = 1883;

double window_seconds() {
  const char* text = std::getenv("QRM_BENCH_IDLE_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : kDefaultWindowSeconds;
  return seconds > 0 ? seconds : kDefaultWindowSeconds;
}

constexpr std::string_view kRequest = "GET /metrics HTTP/1.1\r\nHost: bench\r\nAccept: */*\r\n\r\n";

// One request on a keep-alive connection; the body, or nothing.
std::optional<std::string> exchange(int fd) {
  if (::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kRequest.size()))
    return std::nullopt;
  std::string in;
  char chunk[16384];
  std::size_t header_end = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    if (header_end != std::string::npos && in.size() >= header_end + 4 + length)
      return in.substr(header_end + 4, length);
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    in.append(chunk, static_cast<std::size_t>(n));
    if (header_end == std::string::npos && (header_end = in.find("\r\n\r\n")) != std::string::npos) {
      const std::size_t at = in.find("Content-Length: ");
      if (at == std::string::npos || at > header_end) return std::nullopt;
      length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
    }
  }
}

// The plain baseline: accepts one connection and answers every request on it
// with the same bytes, with blocking calls; its own CPU time per answer.
class PlainServer {
 public:
  PlainServer(const std::string& host, std::string body) {
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t size = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PlainServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  double cpu_per_answer() {
    std::lock_guard lock(mutex_);
    return answers_ > 0 ? cpu_ / answers_ : 0;
  }

 private:
  void serve() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const double start = thread_cpu_seconds();
    int answers = 0;
    std::string in;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      in.append(chunk, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = in.find("\r\n\r\n")) != std::string::npos) {
        in.erase(0, end + 4);
        if (::send(fd, response_.data(), response_.size(), MSG_NOSIGNAL) < 0) break;
        ++answers;
      }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    cpu_ = thread_cpu_seconds() - start;
    answers_ = answers;
  }

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  double cpu_ = 0;
  int answers_ = 0;
};

struct Device {
  std::string address = qrm::test::unique_loopback();
  qrm::test::SimProcess sim{{"--listen", address + ":50000"}};
};

bool start_connected(qrm::test::ToolProcess& tool, const std::string& address, std::vector<std::string> extra) {
  std::vector<std::string> args{"--headless", "/IP", address};
  args.insert(args.end(), extra.begin(), extra.end());
  return tool.start(args) && tool.wait_for_text("status: Connected", kConnectWait).has_value();
}

// The plain server's CPU per answer of `body`, ms, over kScrapes exchanges.
double plain_cpu_ms(const std::string& body) {
  const std::string host = qrm::test::unique_loopback(0);
  double per_answer = 0;
  {
    PlainServer plain(host, body);
    const int fd = qrm::bench::plain_tcp_connect(host, plain.port());
    for (int i = 0; i < kScrapes && fd >= 0; ++i)
      if (!exchange(fd)) break;
    if (fd >= 0) ::close(fd);
    // The server ends its connection and takes its figures before it goes.
    std::this_thread::sleep_for(50ms);
    per_answer = plain.cpu_per_answer();
  }
  return per_answer * 1e3;
}

void BM_MetricsScrape(benchmark::State& state) {
  Device device;
  const std::string host = qrm::test::unique_loopback(kMetricsPort);
  qrm::test::ToolProcess tool;
  if (!device.sim.ok() ||
      !start_connected(tool, device.address, {"--metrics", host + ":" + std::to_string(kMetricsPort)})) {
    state.SkipWithError("simulator or tool did not come up");
    return;
  }
  std::this_thread::sleep_for(kSettle);
  double tool_ms = 0, plain_ms = 0;
  std::size_t page = 0;
  for (auto _ : state) {
    // What the tool uses meanwhile without being scraped, over a second.
    const auto idle_before = cpu_seconds(tool.pid());
    const auto idle_start = Clock::now();
    std::this_thread::sleep_for(1s);
    const auto idle_after = cpu_seconds(tool.pid());
    if (!idle_before || !idle_after) {
      state.SkipWithError("the tool ended");
      return;
    }
    const double idle_rate =
        (*idle_after - *idle_before) / std::chrono::duration<double>(Clock::now() - idle_start).count();

    const int fd = qrm::bench::plain_tcp_connect(host, kMetricsPort);
    std::string body;
    int scrapes = 0;
    const auto before = cpu_seconds(tool.pid());
    const auto start = Clock::now();
    for (; scrapes < kScrapes && fd >= 0; ++scrapes) {
      auto got = exchange(fd);
      if (!got) break;
      body = std::move(*got);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const auto after = cpu_seconds(tool.pid());
    if (fd >= 0) ::close(fd);
    if (scrapes < kScrapes || !before || !after) {
      state.SkipWithError("the scrapes failed");
      return;
    }
    tool_ms = std::max(0.0, *after - *before - idle_rate * wall) * 1e3 / kScrapes;
    page = body.size();
    plain_ms = plain_cpu_ms(body);
  }
  state.counters["cpu_ms_per_scrape"] = tool_ms;
  state.counters["plain_cpu_ms"] = plain_ms;
  state.counters["ratio_to_plain"] = plain_ms > 0 ? tool_ms / plain_ms : 0;
  state.counters["page_bytes"] = static_cast<double>(page);
}
BENCHMARK(BM_MetricsScrape)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A mosquitto broker on a loopback address of its own, files in a temporary
// folder.
class Broker {
 public:
  Broker() {
    const std::string config = home_.file("mosquitto.conf");
    std::ofstream(config) << "listener " << kBrokerPort << " " << address_
                          << "\nallow_anonymous true\npersistence false\nlog_dest stderr\n";
    for (const char* path : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"}) {
      if (::access(path, X_OK) != 0) continue;
      ok_ = process_.start({path, "-c", config}, {}, qrm::ChildProcess::Output::ErrorToOutput) &&
            process_
                .wait_for_stdout([](const std::string& l) { return l.find("running") != std::string::npos; },
                                 kConnectWait)
                .has_value();
      break;
    }
  }
  bool ok() const { return ok_; }
  const std::string& address() const { return address_; }

 private:
  qrm::test::TestHome home_;
  std::string address_ = qrm::test::unique_loopback(kBrokerPort);
  qrm::ChildProcess process_;
  bool ok_ = false;
};

void BM_MqttPublishCpu(benchmark::State& state) {
  Broker broker;
  Device with_device, without_device;
  qrm::test::ToolProcess with, without;
  if (!broker.ok() || !with_device.sim.ok() || !without_device.sim.ok() ||
      !start_connected(with, with_device.address, {"--mqtt", broker.address()}) ||
      !start_connected(without, without_device.address, {})) {
    state.SkipWithError("broker, simulators or tools did not come up");
    return;
  }
  if (!with.wait_for_text("mqtt: connected", kConnectWait)) {
    state.SkipWithError("the tool did not reach the broker");
    return;
  }
  std::this_thread::sleep_for(kSettle);
  const auto window = std::chrono::duration<double>(window_seconds());
  double share_with = 0, share_without = 0, seconds = 0;
  for (auto _ : state) {
    const auto a0 = cpu_seconds(with.pid());
    const auto b0 = cpu_seconds(without.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(window);
    const auto a1 = cpu_seconds(with.pid());
    const auto b1 = cpu_seconds(without.pid());
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!a0 || !a1 || !b0 || !b1) {
      state.SkipWithError("a tool ended");
      return;
    }
    share_with = (*a1 - *a0) / seconds;
    share_without = (*b1 - *b0) / seconds;
  }
  state.counters["pct_core_with"] = 100.0 * share_with;
  state.counters["pct_core_without"] = 100.0 * share_without;
  state.counters["added_pct_core"] = 100.0 * (share_with - share_without);
  state.counters["resolution_pct"] = 100.0 / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
}
BENCHMARK(BM_MqttPublishCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A core in this process on a simulator of its own, with the duration of
// every service cycle (from the link step that opens it to the output-power
// step that closes it).
class TimedCore {
 public:
  explicit TimedCore(std::vector<std::string> extra)
      : core_(qrm::system_clock(), qrm::system_multimedia_timer(), [this](qrm::CycleHooks& h) {
          h.ETH_ComManagement = [this, step = h.ETH_ComManagement] {
            began_ = Clock::now();
            step();
          };
          h.CalculateMonitorCHxActualOutputPower = [this, step = h.CalculateMonitorCHxActualOutputPower] {
            step();
            if (measuring_) {
              std::lock_guard lock(mutex_);
              sum_ += std::chrono::duration<double>(Clock::now() - began_).count();
              ++count_;
            }
          };
        }) {
    std::vector<std::string> args{"qrm-service", "--headless", "/IP", device_.address};
    args.insert(args.end(), extra.begin(), extra.end());
    thread_ = std::thread([this, args] {
      core_.start(args);
      core_.loop().run();
      core_.shutdown();
    });
    for (int i = 0; device_.sim.ok() && i < 200 && !ask([](qrm::ServiceCore& c) { return c.link().gbServiceComOK; });
         ++i)
      std::this_thread::sleep_for(100ms);
    ok_ = device_.sim.ok() && ask([](qrm::ServiceCore& c) { return c.link().gbServiceComOK; });
  }
  ~TimedCore() {
    core_.loop().quit();
    thread_.join();
  }
  bool ok() const { return ok_; }
  void measure(bool on) {
    std::lock_guard lock(mutex_);
    measuring_ = on;
    if (on) sum_ = 0, count_ = 0;
  }
  double mean_seconds() {
    std::lock_guard lock(mutex_);
    return count_ > 0 ? sum_ / static_cast<double>(count_) : 0;
  }
  template <class F>
  auto ask(F f) -> decltype(f(std::declval<qrm::ServiceCore&>())) {
    return qrm::bench::ask_core(core_, f);
  }

 private:
  Device device_;
  qrm::ServiceCore core_;
  std::thread thread_;
  Clock::time_point began_;
  std::mutex mutex_;
  std::atomic<bool> measuring_{false};
  double sum_ = 0;
  long count_ = 0;
  bool ok_ = false;
};

void BM_TickWithAndWithout(benchmark::State& state) {
  Broker broker;
  const std::string host = qrm::test::unique_loopback(0);
  TimedCore with({"--metrics", host + ":0", "--mqtt", broker.address(), "--mqtt-interval", "0.1"});
  TimedCore without({});
  if (!broker.ok() || !with.ok() || !without.ok()) {
    state.SkipWithError("broker, simulators or cores did not come up");
    return;
  }
  const int port = with.ask([](qrm::ServiceCore& c) { return static_cast<int>(c.telemetry().metrics_port()); });
  std::atomic<bool> scraping{true};
  std::thread scraper([&] {
    while (scraping) {
      const int fd = qrm::bench::plain_tcp_connect(host, port);
      if (fd >= 0) {
        (void)exchange(fd);
        ::close(fd);
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  std::this_thread::sleep_for(kSettle);
  double mean_with = 0, mean_without = 0;
  for (auto _ : state) {
    with.measure(true);
    without.measure(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(window_seconds()));
    mean_with = with.mean_seconds();
    mean_without = without.mean_seconds();
    with.measure(false);
    without.measure(false);
  }
  scraping = false;
  scraper.join();
  state.counters["tick_ms_with"] = mean_with * 1e3;
  state.counters["tick_ms_without"] = mean_without * 1e3;
  state.counters["tick_ratio"] = mean_without > 0 ? mean_with / mean_without : 0;
}
BENCHMARK(BM_TickWithAndWithout)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
