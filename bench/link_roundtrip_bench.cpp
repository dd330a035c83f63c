// Query round trips through the tool's links against the simulator, over
// loopback TCP and over a pseudo-terminal, each next to a plain client written
// here with nothing of ours in it: a blocking socket (send, recv to the
// carriage return) or a blocking tty (write, read to the carriage return),
// talking to another simulator of the same build. Two requests: the short
// "?VI" and the 505-character bulk read of 50 values.
//
// Both sides wait for the same device, so the device's own work is in both
// figures alike: "ratio_to_plain" is the tool's mean round trip over the plain
// one, "tool_extra_us" the time the tool adds. "calls_per_tx" counts the tool's
// calls into the operating system's byte interface per transaction (the
// writes, waits and reads of the link's line, each one system call in the
// shipped line code), "plain_calls_per_tx" those of the plain client.

#include <benchmark/benchmark.h>

#include "plain_io.h"
#include "sim_child.h"
#include "support/manual_timer.h"
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/ethernet_link.h"
#include "link/link_config.h"
#include "link/link_events.h"
#include "protocol/frame_codec.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "link/tty_d2xx.h"
#include "link/usb_link.h"
#include "platform/serial_port.h"
#include "support/test_env.h"

using qrm::bench::SimChild;

namespace {

using namespace qrm;

// Loopback addresses of this run's own, so runs side by side do not meet.
const std::string& tcp_raw_address() {
  static const std::string address = test::unique_loopback();
  return address;
}
const std::string& tcp_tool_address() {
  static const std::string address = test::unique_loopback();
  return address;
}
constexpr std::string_view kQuery = "?VI";

// "?PX", 50 entries of a value the simulator has: 5 + 50 x 10 characters.
std::string bulk_query() {
  std::string p = "?PX";
  append_uc_hex(p, 50);
  for (int i = 0; i < 50; ++i) {
    append_ul_hex(p, 0x01010020);
    append_uc_hex(p, 1);
  }
  return p;
}

std::string request_of(std::int64_t kind) { return kind == 0 ? std::string(kQuery) : bulk_query(); }

// Counts what the link asks of its line; every call is one system call in the
// shipped TcpClient and TtyD2xx, except the line set-up the link does once.
struct CallCount {
  std::int64_t calls = 0;
};

class CountingTcpClient final : public TcpClient {
 public:
  CountingTcpClient(std::unique_ptr<TcpClient> inner, CallCount& count)
      : inner_(std::move(inner)), count_(count) {}
  bool start_connect(const std::string& host, std::uint16_t port) override {
    return inner_->start_connect(host, port);
  }
  ConnectProgress poll_connected() override { return inner_->poll_connected(); }
  bool connected() const override { return inner_->connected(); }
  std::optional<std::size_t> bytes_available() override {
    ++count_.calls;
    return inner_->bytes_available();
  }
  void set_receive_timeout(int ms) override { inner_->set_receive_timeout(ms); }
  ReadResult read(void* buffer, std::size_t n) override {
    ++count_.calls;
    return inner_->read(buffer, n);
  }
  bool write_all(const void* data, std::size_t n) override {
    ++count_.calls;
    return inner_->write_all(data, n);
  }
  void wait_readable(int ms) override {
    ++count_.calls;
    inner_->wait_readable(ms);
  }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<TcpClient> inner_;
  CallCount& count_;
};


SimChild& tcp_sim_for_raw() {
  static SimChild sim({"--listen", tcp_raw_address() + ":50000"});
  return sim;
}
SimChild& tcp_sim_for_tool() {
  static SimChild sim({"--listen", tcp_tool_address() + ":50000"});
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

void report(benchmark::State& state, double tool_ns, double plain_ns, std::int64_t tool_calls,
            std::int64_t plain_calls) {
  const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["tool_us"] = tool_ns / 1000.0;
  state.counters["calls_per_tx"] = static_cast<double>(tool_calls) / n;
  state.counters["plain_calls_per_tx"] = static_cast<double>(plain_calls) / n;
  if (plain_ns > 0) {
    state.counters["plain_us"] = plain_ns / 1000.0;
    state.counters["ratio_to_plain"] = tool_ns / plain_ns;
    state.counters["tool_extra_us"] = (tool_ns - plain_ns) / 1000.0;
  }
}

double mean_ns(std::chrono::steady_clock::duration total, std::int64_t n) {
  return n > 0 ? std::chrono::duration<double, std::nano>(total).count() / static_cast<double>(n) : 0;
}

// --- TCP ------------------------------------------------------------------------

// A plain client socket with the same options as the link's.
int raw_tcp_client(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(50000);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The tool's side of a link: settings, flags and transactions, as the core
// has them (with a stop request to look at, as the core's loop gives one).
struct ToolSide {
  ToolSide() {
    tx.set_stop_request([] { return false; });
  }
  FixedLinkConfig config;
  NoLinkEvents events;
  LinkState link;
  test::ManualTimer timer_com;
  Transactions tx{events, config, link, system_clock(), timer_com};
};

void BM_TcpQuery(benchmark::State& state) {
  if (!tcp_sim_for_raw().ready() || !tcp_sim_for_tool().ready()) {
    state.SkipWithError("simulator did not start");
    return;
  }
  ToolSide tool;
  tool.link.ConETH = true;
  CallCount count;
  EthernetLink eth{tool.tx,
                   [&count] { return std::make_unique<CountingTcpClient>(make_tcp_client(), count); }};
  tool.tx.set_eth_port(&eth);
  tool.config.endpoint = tcp_tool_address();
  for (int i = 0; i < 200 && eth.stateConnection != ETH_Service; ++i) {
    eth.ETH_ComManagement();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int fd = raw_tcp_client(tcp_raw_address());
  if (eth.stateConnection != ETH_Service || fd < 0) {
    if (fd >= 0) ::close(fd);
    state.SkipWithError("no connection");
    return;
  }
  const std::string request = request_of(state.range(0));
  // Each simulator takes one client at a time, so the plain client has one
  // of its own; the two alternate, so load on the machine falls on both alike.
  std::uint16_t sequence = 1;
  std::int64_t plain_calls = 0;
  std::chrono::steady_clock::duration tool_total{}, raw_total{};
  count.calls = 0;
  for (auto _ : state) {
    const auto frame = encode_frame(kServiceChannel, 0, request, sequence++);
    const auto r0 = std::chrono::steady_clock::now();
    ::send(fd, frame.bytes.data(), frame.bytes.size(), MSG_NOSIGNAL);
    ++plain_calls;
    const bool raw_ok = read_to_cr([&](char* b, std::size_t n) {
      ++plain_calls;
      return static_cast<long>(::recv(fd, b, n, 0));
    });
    raw_total += std::chrono::steady_clock::now() - r0;

    const auto t0 = std::chrono::steady_clock::now();
    const bool failed = tool.tx.Service_Query(0, request);
    tool_total += std::chrono::steady_clock::now() - t0;
    if (failed || !raw_ok) {
      state.SkipWithError("no reply");
      break;
    }
  }
  ::close(fd);
  report(state, mean_ns(tool_total, state.iterations()), mean_ns(raw_total, state.iterations()), count.calls,
         plain_calls);
}

// --- pseudo-terminal ----------------------------------------------------------------

// A D2xx that counts the calls a transaction makes on the line.
class CountingD2xx final : public D2xx {
 public:
  CountingD2xx(D2xx& inner, CallCount& count) : inner_(inner), count_(count) {}
  D2xxStatus create_device_info_list(std::uint32_t& n) override { return inner_.create_device_info_list(n); }
  D2xxStatus get_device_info_list(std::vector<D2xxDeviceInfo>& l, std::uint32_t m,
                                  std::uint32_t& n) override {
    return inner_.get_device_info_list(l, m, n);
  }
  D2xxStatus open(std::uint32_t i, D2xxHandle& h) override { return inner_.open(i, h); }
  D2xxStatus close(D2xxHandle h) override { return inner_.close(h); }
  D2xxStatus reset_port(D2xxHandle h) override { return inner_.reset_port(h); }
  D2xxStatus set_baud_rate(D2xxHandle h, std::uint32_t r) override { return inner_.set_baud_rate(h, r); }
  D2xxStatus set_data_characteristics(D2xxHandle h, std::uint8_t w, std::uint8_t s, std::uint8_t p) override {
    return inner_.set_data_characteristics(h, w, s, p);
  }
  D2xxStatus set_flow_control(D2xxHandle h, std::uint16_t f, std::uint8_t a, std::uint8_t b) override {
    return inner_.set_flow_control(h, f, a, b);
  }
  D2xxStatus set_timeouts(D2xxHandle h, std::uint32_t r, std::uint32_t w) override {
    return inner_.set_timeouts(h, r, w);
  }
  D2xxStatus purge(D2xxHandle h, std::uint32_t m) override { return inner_.purge(h, m); }
  D2xxStatus set_reset_pipe_retry_count(D2xxHandle h, std::uint32_t c) override {
    return inner_.set_reset_pipe_retry_count(h, c);
  }
  D2xxStatus set_deadman_timeout(D2xxHandle h, std::uint32_t ms) override {
    return inner_.set_deadman_timeout(h, ms);
  }
  D2xxStatus set_latency_timer(D2xxHandle h, std::uint8_t ms) override {
    return inner_.set_latency_timer(h, ms);
  }
  D2xxStatus write(D2xxHandle h, const void* d, std::uint32_t c, std::uint32_t& w) override {
    ++count_.calls;
    return inner_.write(h, d, c, w);
  }
  D2xxStatus get_status(D2xxHandle h, std::uint32_t& rx, std::uint32_t& tx, std::uint32_t& ev) override {
    count_.calls += 2;  // the bytes waiting and the bytes still to send
    return inner_.get_status(h, rx, tx, ev);
  }
  D2xxStatus read(D2xxHandle h, void* b, std::uint32_t c, std::uint32_t& r) override {
    ++count_.calls;
    return inner_.read(h, b, c, r);
  }
  D2xxStatus wait_for_input(D2xxHandle h, int ms, bool& waiting) override {
    ++count_.calls;
    return inner_.wait_for_input(h, ms, waiting);
  }

 private:
  D2xx& inner_;
  CallCount& count_;
};

SimChild& pty_sim_for_raw() {
  static SimChild sim({"--pty"});
  return sim;
}

// The tool's USB side against the pty simulator. It is built once: after the
// first run the simulator listens at the high rate, which a fresh link
// (opening at the initial rate) could not reach.
struct PtyTool {
  ToolSide tool;
  CallCount count;
  TtyD2xx tty{[] {
    TtyD2xxOptions options;
    options.named_ports = {pty_sim().pty()};
    options.sysfs_root = "/nonexistent";  // the simulator only, no real bridges
    options.dev_root = "/nonexistent";
    return options;
  }()};
  CountingD2xx d2xx{tty, count};
  UsbLink usb{tool.tx, d2xx};

  PtyTool() {
    tool.tx.set_usb_port(&usb);
    for (int i = 0; i < 50 && usb.stateConnection != USB_Service; ++i) usb.FTDI_ComManagement();
  }
};


void BM_PtyQuery(benchmark::State& state) {
  if (!pty_sim().ready() || pty_sim().pty().empty() || !pty_sim_for_raw().ready()) {
    state.SkipWithError("simulator did not start");
    return;
  }
  static PtyTool side;
  Transactions& tx = side.tool.tx;
  if (side.usb.stateConnection != USB_Service) {
    state.SkipWithError("link did not reach service mode");
    return;
  }
  const int fd = qrm::bench::plain_tty(pty_sim_for_raw().pty());
  if (fd < 0) {
    state.SkipWithError("plain tty did not open");
    return;
  }
  const std::string request = request_of(state.range(0));
  std::uint16_t sequence = 1;
  std::int64_t plain_calls = 0;
  std::chrono::steady_clock::duration tool_total{}, raw_total{};
  side.count.calls = 0;
  for (auto _ : state) {
    const auto frame = encode_frame(kServiceChannel, 0, request, sequence++);
    const auto r0 = std::chrono::steady_clock::now();
    const bool written =
        ::write(fd, frame.bytes.data(), frame.bytes.size()) == static_cast<ssize_t>(frame.bytes.size());
    ++plain_calls;
    const bool raw_ok = written && read_to_cr([&](char* b, std::size_t n) {
                          ++plain_calls;
                          return static_cast<long>(::read(fd, b, n));
                        });
    raw_total += std::chrono::steady_clock::now() - r0;

    const auto t0 = std::chrono::steady_clock::now();
    const bool failed = tx.Service_Query(0, request);
    tool_total += std::chrono::steady_clock::now() - t0;
    if (failed || !raw_ok) {
      state.SkipWithError("no reply");
      break;
    }
  }
  ::close(fd);
  report(state, mean_ns(tool_total, state.iterations()), mean_ns(raw_total, state.iterations()),
         side.count.calls, plain_calls);
}

}  // namespace

// 0: the short query "?VI"; 1: the 505-character bulk read.
BENCHMARK(BM_TcpQuery)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_PtyQuery)->Arg(0)->Arg(1)->UseRealTime();
