// The firmware update of a 256 KiB image through the tool's procedure and
// links against the simulator's boot loader, over loopback TCP and over a
// pseudo-terminal, each compared with a raw ping-pong of the same messages
// (the same activate, erase, data, check and start payloads) on the same
// transport in the same run.
//
// The procedure is stepped the way the service cycle steps it (its driver
// once per tick); the raw client writes each request frame and reads up to
// the reply's carriage return. Both run against a simulator with no erase or
// restart time, so what is compared is the traffic; both make the pause the
// device is given before the check (kCheckWaitMs). Each benchmark reports
// "ratio": the tool's mean update time divided by the raw one.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "sim_child.h"
#include "support/manual_timer.h"
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "form/form_model.h"
#include "app/link_presenter.h"
#include "form/request_flags.h"
#include "link/ethernet_link.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "link/tty_d2xx.h"
#include "link/usb_link.h"
#include "procedures/firmware_update.h"
#include "procedures/hex_file.h"
#include "protocol/frame_codec.h"
#include "support/test_env.h"

using qrm::bench::SimChild;

namespace {

using namespace qrm;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageBytes = 256 * 1024;
constexpr std::size_t kRecordBytes = 16;
constexpr std::uint32_t kFlashBase = 0x08000000;
constexpr std::string_view kCheckCommand = "?BC00000000";

// --- the image ------------------------------------------------------------------

void put_record(std::string& out, std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
                std::size_t n) {
  std::uint8_t sum = 0;
  auto put = [&](std::uint8_t b) {
    append_uc_hex(out, b);
    sum = static_cast<std::uint8_t>(sum + b);
  };
  out += ':';
  put(static_cast<std::uint8_t>(n));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address));
  put(type);
  for (std::size_t i = 0; i < n; ++i) put(data[i]);
  put(static_cast<std::uint8_t>(-sum));
  out += "\r\n";
}

// 256 KiB of random bytes from a fixed seed as Intel HEX, laid out the way
// objcopy writes it.
std::string image_text() {
  std::mt19937_64 random(0x5EED0F1A);
  std::vector<std::uint8_t> bytes(kImageBytes);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
    const std::uint32_t address = kFlashBase + static_cast<std::uint32_t>(at);
    if (at == 0 || (address & 0xFFFF) == 0) {
      const std::uint8_t upper[2] = {static_cast<std::uint8_t>(address >> 24),
                                     static_cast<std::uint8_t>(address >> 16)};
      put_record(text, 0x04, 0, upper, 2);
    }
    put_record(text, 0x00, static_cast<std::uint16_t>(address), bytes.data() + at, kRecordBytes);
  }
  put_record(text, 0x01, 0, nullptr, 0);
  return text;
}

// The file the procedure reads, in a folder of its own.
const std::string& image_path() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qrm-fw-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) return std::string();
    const std::string file = dir + "/image.hex";
    std::ofstream(file, std::ios::binary) << image_text();
    return file;
  }();
  return path;
}

// The payloads of one update, as the procedure sends them.
const std::vector<std::string>& update_payloads() {
  static const std::vector<std::string> payloads = [] {
    const std::string text = image_text();
    std::vector<std::string> out{"?BC00000001", "?BC00000002"};
    for (std::size_t pos = 0; pos < text.size();) {
      std::string message = "?BS00000000";
      const MessageLines m = take_message_lines(text, pos, message);
      pos = m.next;
      const auto n = static_cast<std::uint32_t>(message.size() - kDataMessageHeader);
      AddUlHex(message.data() + 3, n);
      if (n >= kMinDataLength) out.push_back(message);
    }
    out.push_back(std::string(kCheckCommand));
    out.push_back("?BC00000004");
    return out;
  }();
  return payloads;
}

// --- the simulator ------------------------------------------------------------------


// No erase or restart time, and a version after the update that this tool
// serves (the random image's own version word would be anything).
const std::vector<std::string> kQuickDevice{"--erase-time", "0", "--reboot-time", "0", "--fw-after", "425"};

std::vector<std::string> with_quick_device(std::vector<std::string> args) {
  args.insert(args.end(), kQuickDevice.begin(), kQuickDevice.end());
  return args;
}

// --- the tool's side ------------------------------------------------------------------

struct ToolSide {
  FormModel form;
  LinkState link;
  test::ManualTimer timer_com;
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer_com};
  RequestFlags flags;
  FirmwareUpdate update{form, flags, tx, timer_com};

  ToolSide() { update.LoadHexFile(image_path()); }
  // One update, stepped once per tick as the cycle does; true when it
  // succeeded.
  bool run_update() {
    flags.gbButton_Bootloader = true;
    while (flags.gbButton_Bootloader) update.BootloaderRun();
    return update.last_run_succeeded();
  }
};

// Reads until a carriage return; false after a second without one.
template <typename ReadSome>
bool read_to_cr(ReadSome&& read_some) {
  char buf[700];
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < deadline) {
    const long n = read_some(buf, sizeof buf);
    if (n < 0) return false;
    for (long i = 0; i < n; ++i)
      if (buf[i] == '\r') return true;
  }
  return false;
}

// The times of each update, the tool's and the raw one side by side.
struct Runs {
  std::vector<double> tool_ms, raw_ms;

  void add(Clock::duration tool, Clock::duration raw) {
    tool_ms.push_back(std::chrono::duration<double, std::milli>(tool).count());
    raw_ms.push_back(std::chrono::duration<double, std::milli>(raw).count());
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The ratio is the median of the per-update ratios: on a busy machine one
// slow update (of either side) says nothing about the other.
void report(benchmark::State& state, const Runs& runs) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < runs.tool_ms.size(); ++i)
    if (runs.raw_ms[i] > 0) ratios.push_back(runs.tool_ms[i] / runs.raw_ms[i]);
  state.counters["tool_ms"] = median(runs.tool_ms);
  state.counters["raw_ms"] = median(runs.raw_ms);
  state.counters["messages"] = static_cast<double>(update_payloads().size());
  if (!ratios.empty()) state.counters["ratio"] = median(ratios);
}

// --- TCP ------------------------------------------------------------------------

int raw_tcp_client(const std::string& address) {
  // The device is back at once, but its listener may still refuse the first
  // attempt while it restarts.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(50000);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// The pause the boot loader is given after the last data message.
void pause_before_check(std::string_view payload) {
  if (payload == kCheckCommand) std::this_thread::sleep_for(std::chrono::milliseconds(kCheckWaitMs));
}

bool raw_tcp_update(const std::string& address, Clock::duration& total) {
  const int fd = raw_tcp_client(address);
  if (fd < 0) return false;
  std::uint16_t sequence = 1;
  bool ok = true;
  const auto t0 = Clock::now();
  for (const std::string& payload : update_payloads()) {
    pause_before_check(payload);
    const EncodedFrame frame = encode_frame(kServiceChannel, 0, payload, sequence++);
    ::send(fd, frame.bytes.data(), frame.bytes.size(), MSG_NOSIGNAL);
    ok = read_to_cr([&](char* b, std::size_t n) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) return 0L;
      return static_cast<long>(::recv(fd, b, n, 0));
    });
    if (!ok) break;
  }
  total += Clock::now() - t0;
  ::close(fd);
  return ok;
}

bool connect_tool(EthernetLink& eth, const LinkState& link) {
  for (int i = 0; i < 2000 && !link.gbServiceComOK; ++i) {
    eth.ETH_ComManagement();
    if (!link.gbServiceComOK) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return link.gbServiceComOK;
}

void BM_FirmwareUpdateTcp(benchmark::State& state) {
  // Addresses of this run's own, so runs side by side do not meet.
  const std::string raw_address = test::unique_loopback(), tool_address = test::unique_loopback();
  SimChild raw_sim(with_quick_device({"--listen", raw_address + ":50000"}));
  SimChild tool_sim(with_quick_device({"--listen", tool_address + ":50000"}));
  if (!raw_sim.ready() || !tool_sim.ready() || image_path().empty()) {
    state.SkipWithError("simulator or image not ready");
    return;
  }
  ToolSide tool;
  tool.link.ConETH = true;
  EthernetLink eth{tool.tx};
  tool.tx.set_eth_port(&eth);
  tool.form.label("label_Ethernet_IP").set_text(tool_address);
  Runs runs;
  for (auto _ : state) {
    // The device restarted after the last update; the link finds it again.
    state.PauseTiming();
    const bool connected = connect_tool(eth, tool.link);
    state.ResumeTiming();
    if (!connected) {
      state.SkipWithError("no connection");
      break;
    }
    const auto t0 = Clock::now();
    const bool tool_ok = tool.run_update();
    const Clock::duration tool_time = Clock::now() - t0;
    Clock::duration raw_time{};
    if (!tool_ok || !raw_tcp_update(raw_address, raw_time)) {
      state.SkipWithError(tool_ok ? "raw update failed" : tool.update.last_error().c_str());
      break;
    }
    runs.add(tool_time, raw_time);
  }
  report(state, runs);
}

// --- pseudo-terminal ----------------------------------------------------------------

void BM_FirmwareUpdatePty(benchmark::State& state) {
  SimChild sim(with_quick_device({"--pty"}));
  if (!sim.ready() || sim.pty().empty() || image_path().empty()) {
    state.SkipWithError("simulator or image not ready");
    return;
  }
  // One rate throughout: the device comes back at its initial rate after
  // every start, and the line does not have to follow it.
  ToolSide tool;
  TtyD2xx d2xx{[&] {
    TtyD2xxOptions options;
    options.named_ports = {sim.pty()};
    options.sysfs_root = "/nonexistent";
    options.dev_root = "/nonexistent";
    return options;
  }()};
  UsbLink usb{tool.tx, d2xx};
  tool.tx.set_usb_port(&usb);
  tool.form.text_box("textBox_InitialComSpeed").set_text("57600");
  tool.form.text_box("textBox_HiComSpeed").set_text("57600");
  Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 200 && !tool.link.gbServiceComOK; ++i) usb.FTDI_ComManagement();
    state.ResumeTiming();
    if (!tool.link.gbServiceComOK) {
      state.SkipWithError("link did not reach service mode");
      break;
    }
    const auto t0 = Clock::now();
    const bool tool_ok = tool.run_update();
    const Clock::duration tool_time = Clock::now() - t0;
    if (!tool_ok) {
      state.SkipWithError(tool.update.last_error().c_str());
      break;
    }
    // The raw exchange on the link's own open line: write, wait for input,
    // read to the carriage return.
    const D2xxHandle h = usb.ftHandle;
    std::uint16_t sequence = 1;
    bool raw_ok = true;
    const auto r0 = Clock::now();
    for (const std::string& payload : update_payloads()) {
      pause_before_check(payload);
      const EncodedFrame frame = encode_frame(kServiceChannel, 0, payload, sequence++);
      std::uint32_t sent = 0;
      d2xx.write(h, frame.bytes.data(), static_cast<std::uint32_t>(frame.bytes.size()), sent);
      raw_ok = read_to_cr([&](char* b, std::size_t n) {
        bool waiting = false;
        d2xx.wait_for_input(h, 100, waiting);
        std::uint32_t got = 0;
        if (d2xx.read(h, b, static_cast<std::uint32_t>(n), got) != d2xx_status::kOk) return -1L;
        return static_cast<long>(got);
      });
      if (!raw_ok) break;
    }
    const Clock::duration raw_time = Clock::now() - r0;
    if (!raw_ok) {
      state.SkipWithError("raw update failed");
      break;
    }
    runs.add(tool_time, raw_time);
  }
  report(state, runs);
}

}  // namespace

BENCHMARK(BM_FirmwareUpdateTcp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareUpdatePty)->UseRealTime()->Unit(benchmark::kMillisecond);
