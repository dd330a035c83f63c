// Query round trip through the tool's links against the simulator, over
// loopback TCP and over a pseudo-terminal, each compared with a raw
// ping-pong of the same frames on the same transport in the same run.
//
// The raw exchange writes the request frame and reads up to the reply's
// carriage return; the tool's is Service_Query through the link. The two
// alternate within each iteration, and each benchmark reports
// "ratio_to_raw": the tool's mean round trip divided by the raw one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "form/form_model.h"
#include "app/link_presenter.h"
#include "link/ethernet_link.h"
#include "protocol/frame_codec.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "link/tty_d2xx.h"
#include "link/usb_link.h"
#include "platform/serial_port.h"

namespace {

using namespace qrm;

constexpr const char* kTcpRawAddress = "127.0.0.71";
constexpr const char* kTcpToolAddress = "127.0.0.72";
constexpr std::string_view kQuery = "?VI";

// A simulator child process: started with the arguments, ready once it says so.
class SimChild {
 public:
  explicit SimChild(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv_s{QRM_SIM_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (line.rfind("/dev/", 0) == 0) pty_ = line;
        if (line == "ready") ready_ = true;
      }
      if (ready_) break;
    }
  }
  ~SimChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  bool ready() const { return ready_; }
  const std::string& pty() const { return pty_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ready_ = false;
  std::string pty_;
};

SimChild& tcp_sim_for_raw() {
  static SimChild sim({"--listen", std::string(kTcpRawAddress) + ":50000"});
  return sim;
}
SimChild& tcp_sim_for_tool() {
  static SimChild sim({"--listen", std::string(kTcpToolAddress) + ":50000"});
  return sim;
}
SimChild& pty_sim() {
  static SimChild sim({"--pty"});
  return sim;
}

// Reads until a carriage return; false after a second without one.
template <typename ReadSome>
bool read_to_cr(ReadSome&& read_some) {
  char buf[700];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < deadline) {
    const long n = read_some(buf, sizeof buf);
    if (n < 0) return false;
    for (long i = 0; i < n; ++i)
      if (buf[i] == '\r') return true;
  }
  return false;
}

void report_ratio(benchmark::State& state, double tool_ns, double raw_ns) {
  state.counters["tool_us"] = tool_ns / 1000.0;
  if (raw_ns > 0) {
    state.counters["raw_us"] = raw_ns / 1000.0;
    state.counters["ratio_to_raw"] = tool_ns / raw_ns;
  }
}

double mean_ns(std::chrono::steady_clock::duration total, std::int64_t n) {
  return n > 0 ? std::chrono::duration<double, std::nano>(total).count() / static_cast<double>(n) : 0;
}

// --- TCP ------------------------------------------------------------------------

// A plain client socket with the same options as the link's.
int raw_tcp_client(const char* address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(50000);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The service cycle's timer; the links only set its period here.
class BenchTimer final : public Timer {
 public:
  void set_interval(int ms) override { interval_ = ms; }
  int interval() const override { return interval_; }
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }

 private:
  int interval_ = 500;
  bool enabled_ = false;
};

// The tool's side of a link: form, flags and transactions, as the core has them.
struct ToolSide {
  FormModel form;
  LinkState link;
  BenchTimer timer_com;
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer_com};
};

void BM_TcpToolQuery(benchmark::State& state) {
  if (!tcp_sim_for_raw().ready() || !tcp_sim_for_tool().ready()) {
    state.SkipWithError("simulator did not start");
    return;
  }
  ToolSide tool;
  tool.link.ConETH = true;
  EthernetLink eth{tool.tx};
  tool.tx.set_eth_port(&eth);
  tool.form.label("label_Ethernet_IP").set_text(kTcpToolAddress);
  for (int i = 0; i < 200 && eth.stateConnection != ETH_Service; ++i) {
    eth.ETH_ComManagement();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int fd = raw_tcp_client(kTcpRawAddress);
  if (eth.stateConnection != ETH_Service || fd < 0) {
    if (fd >= 0) ::close(fd);
    state.SkipWithError("no connection");
    return;
  }
  // Each simulator takes one client at a time, so the raw exchange has one of
  // its own; both run the same code and alternate, so load on the machine
  // falls on both alike.
  std::uint16_t sequence = 1;
  std::chrono::steady_clock::duration tool_total{}, raw_total{};
  for (auto _ : state) {
    const auto frame = encode_frame(kServiceChannel, 0, kQuery, sequence++);
    const auto r0 = std::chrono::steady_clock::now();
    ::send(fd, frame.bytes.data(), frame.bytes.size(), MSG_NOSIGNAL);
    const bool raw_ok = read_to_cr([&](char* b, std::size_t n) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) return 0L;
      return static_cast<long>(::recv(fd, b, n, 0));
    });
    raw_total += std::chrono::steady_clock::now() - r0;

    const auto t0 = std::chrono::steady_clock::now();
    const bool failed = tool.tx.Service_Query(0, kQuery);
    tool_total += std::chrono::steady_clock::now() - t0;
    if (failed || !raw_ok) {
      state.SkipWithError("no reply");
      break;
    }
  }
  ::close(fd);
  report_ratio(state, mean_ns(tool_total, state.iterations()), mean_ns(raw_total, state.iterations()));
}

// --- pseudo-terminal ----------------------------------------------------------------

// The tool's USB side against the pty simulator. It is built once: after the
// first run the simulator listens at the high rate, which a fresh link
// (opening at the initial rate) could not reach.
struct PtyTool {
  ToolSide tool;
  TtyD2xx d2xx{[] {
    TtyD2xxOptions options;
    options.named_ports = {pty_sim().pty()};
    options.sysfs_root = "/nonexistent";  // the simulator only, no real bridges
    options.dev_root = "/nonexistent";
    return options;
  }()};
  UsbLink usb{tool.tx, d2xx};

  PtyTool() {
    tool.tx.set_usb_port(&usb);
    tool.form.text_box("textBox_InitialComSpeed").set_text("57600");
    tool.form.text_box("textBox_HiComSpeed").set_text("1000000");
    for (int i = 0; i < 50 && usb.stateConnection != USB_Service; ++i) usb.FTDI_ComManagement();
  }
};

void BM_PtyToolQuery(benchmark::State& state) {
  if (!pty_sim().ready() || pty_sim().pty().empty()) {
    state.SkipWithError("simulator did not start");
    return;
  }
  static PtyTool side;
  Transactions& tx = side.tool.tx;
  TtyD2xx& d2xx = side.d2xx;
  if (side.usb.stateConnection != USB_Service) {
    state.SkipWithError("link did not reach service mode");
    return;
  }
  // The raw exchange uses the link's own open tty (the line is held
  // exclusively and the simulator now expects the high rate): write, wait for
  // input, read to the carriage return, nothing else.
  const D2xxHandle h = side.usb.ftHandle;
  std::uint16_t sequence = 1;
  std::chrono::steady_clock::duration tool_total{}, raw_total{};
  for (auto _ : state) {
    const auto frame = encode_frame(kServiceChannel, 0, kQuery, sequence++);
    const auto r0 = std::chrono::steady_clock::now();
    std::uint32_t sent = 0;
    d2xx.write(h, frame.bytes.data(), static_cast<std::uint32_t>(frame.bytes.size()), sent);
    const bool raw_ok = read_to_cr([&](char* b, std::size_t n) {
      bool waiting = false;
      d2xx.wait_for_input(h, 100, waiting);
      std::uint32_t got = 0;
      if (d2xx.read(h, b, static_cast<std::uint32_t>(n), got) != d2xx_status::kOk) return -1L;
      return static_cast<long>(got);
    });
    raw_total += std::chrono::steady_clock::now() - r0;

    const auto t0 = std::chrono::steady_clock::now();
    const bool failed = tx.Service_Query(0, kQuery);
    tool_total += std::chrono::steady_clock::now() - t0;
    if (failed || !raw_ok) {
      state.SkipWithError("no reply");
      break;
    }
  }
  report_ratio(state, mean_ns(tool_total, state.iterations()), mean_ns(raw_total, state.iterations()));
}

}  // namespace

BENCHMARK(BM_TcpToolQuery)->UseRealTime();
BENCHMARK(BM_PtyToolQuery)->UseRealTime();
