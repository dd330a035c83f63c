// Query transactions against the simulator from a tight client over
// loopback TCP, against a raw socket ping-pong of the same frame sizes in
// the same run; and the simulator's CPU use with no client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "protocol/frame_codec.h"
#include "sim/sim_server.h"
#include "support/test_env.h"

namespace {

// One loopback address of this run's own, so runs side by side do not meet.
const std::string& host() {
  static const std::string address = qrm::test::unique_loopback(50101);
  return address;
}

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host().c_str(), &a.sin_addr);
  for (int i = 0; i < 200; ++i) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    ::usleep(10000);
  }
  ::close(fd);
  return -1;
}

// Reads one CR-ended frame.
bool read_frame(int fd, std::string& buf) {
  buf.clear();
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    if (buf.back() == '\r') return true;
  }
}

const std::string kRequest = qrm::encode_frame('%', 0, "?PR0102005801", 1).bytes;
const std::string kReply = qrm::encode_reply(0, 1, "41C80000");

void run_client(benchmark::State& state, int fd) {
  std::string buf;
  for (auto _ : state) {
    if (::send(fd, kRequest.data(), kRequest.size(), 0) != static_cast<ssize_t>(kRequest.size()) ||
        !read_frame(fd, buf)) {
      state.SkipWithError("link failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Baseline: a server that answers every request frame with a fixed reply.
void BM_RawPingPong(benchmark::State& state) {
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(50101);
  ::inet_pton(AF_INET, host().c_str(), &a.sin_addr);
  if (::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lfd, 1) != 0) {
    state.SkipWithError("bind failed");
    ::close(lfd);
    return;
  }
  std::thread server([lfd] {
    const int c = ::accept(lfd, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string buf;
    while (read_frame(c, buf)) ::send(c, kReply.data(), kReply.size(), 0);
    ::close(c);
  });
  const int fd = connect_to(50101);
  run_client(state, fd);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  server.join();
  ::close(lfd);
}
BENCHMARK(BM_RawPingPong)->UseRealTime();

void BM_SimulatorQuery(benchmark::State& state) {
  qrm::sim::SimOptions options;
  options.listen_host = host();
  options.listen_port = 50102;
  std::FILE* sink = std::fopen("/dev/null", "w");
  qrm::sim::SimServer server(options, sink);
  if (!server.start().empty()) {
    state.SkipWithError("simulator did not start");
    std::fclose(sink);
    return;
  }
  static volatile bool stop;
  stop = false;
  std::thread loop([&] { server.run(stop); });
  const int fd = connect_to(50102);
  run_client(state, fd);
  stop = true;
  ::send(fd, kRequest.data(), kRequest.size(), 0);  // wakes the loop so it sees the flag
  loop.join();
  ::close(fd);
  std::fclose(sink);
}
BENCHMARK(BM_SimulatorQuery)->UseRealTime();

// The device alone, without any I/O: what one query costs it.
void BM_DeviceHandle(benchmark::State& state) {
  qrm::sim::SimDevice device{qrm::sim::SimConfig{}};
  qrm::RequestDecoder decoder;
  qrm::DecodedRequest req;
  for (char c : kRequest) decoder.feed(static_cast<std::uint8_t>(c), req);
  double now = 1.0;
  for (auto _ : state) {
    now += 20e-6;  // a query every 20 us of device time
    benchmark::DoNotOptimize(device.handle(req, now));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceHandle);

// CPU time a process has used so far, in nanoseconds: the sum over its
// threads of the scheduler's own account (/proc/PID/task/*/schedstat), which
// is exact where the tick counts of /proc/PID/stat round a light load to 0.
double cpu_ns(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "schedstat");
    double on_cpu = 0;
    if (f >> on_cpu) total += on_cpu;
  }
  return total;
}

// The real qrm-sim with nobody connected: its share of one core over a few
// seconds, once it has started.
void BM_SimulatorIdleCpu(benchmark::State& state) {
  const std::string listen = host() + ":50103";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execl(QRM_SIM_BINARY, QRM_SIM_BINARY, "--listen", listen.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::usleep(300000);
  constexpr double kIdleSeconds = 3.0;
  double share = 0, used_ns = 0, startup_ns = 0;
  for (auto _ : state) {
    const double before = cpu_ns(pid);
    startup_ns = before;
    ::usleep(static_cast<useconds_t>(kIdleSeconds * 1e6));
    used_ns = cpu_ns(pid) - before;
    share = used_ns / (kIdleSeconds * 1e9);
  }
  state.counters["core_share"] = share;
  state.counters["cpu_us_per_s"] = used_ns / 1000.0 / kIdleSeconds;
  // What it used to start: shows the account works even when idle costs 0.
  state.counters["startup_cpu_us"] = startup_ns / 1000.0;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_SimulatorIdleCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
