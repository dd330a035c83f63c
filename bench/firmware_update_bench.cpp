// The firmware update users run: a 256 KiB image through the tool's whole
// service cycle (its timer, the refresh walk and the other steps of normal
// service, which keep running during an update) against the simulator's
// boot loader, over loopback TCP and over a pseudo-terminal. Beside it a
// plain client sends the same requests in the same order on the same
// transport, in the same run: the data messages and the control commands of
// the update and, between them, the refresh requests of every tick.
//
// The plain client's requests are taken, before anything is timed, from one
// update of the tool against a simulator that prints every frame it receives
// (--trace): from the activate command to the start command, byte for byte.
// It writes each request and reads to the reply's carriage return with
// nothing of ours in the path (a blocking socket, a blocking tty), and makes
// the pause the device is given before the check (kCheckWaitMs), as the tool
// does. Both run against a simulator with no erase or restart time, so what
// is compared is the pacing and the traffic.
//
// Counters: "ratio", the median of the per-update ratios tool / plain;
// "tool_ms" and "plain_ms", the medians of the update times (the tool's from
// the tick that takes the request on; "start_wait_ms", the wait from the
// click to that tick, as for every button, is not in it); where the tool's
// time went: "tool_pause_ms" between ticks, "tool_update_steps_ms" in the
// update's steps, "tool_other_steps_ms" in the rest of the ticks (the refresh
// walk and the other steps of normal service); "requests" and
// "data_messages", what one update sends.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/service_core.h"
#include "ask_core.h"
#include "platform/child_process.h"
#include "procedures/firmware_update.h"
#include "protocol/frame_codec.h"
#include "plain_io.h"
#include "sim_child.h"
#include "support/test_env.h"

using qrm::bench::SimChild;

namespace {

using namespace qrm;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageBytes = 256 * 1024;
constexpr std::size_t kRecordBytes = 16;
constexpr std::uint32_t kFlashBase = 0x08000000;
constexpr std::string_view kActivate = "?BC00000001";
constexpr std::string_view kCheck = "?BC00000000";
constexpr std::string_view kStart = "?BC00000004";
constexpr std::string_view kData = "?BS";
constexpr auto kUpdateTimeout = std::chrono::seconds(120);
constexpr auto kConnectTimeout = std::chrono::seconds(20);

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

// No erase or restart time, and a version after the update that this tool
// serves (the random image's own version word would be anything).
std::vector<std::string> quick_device(std::vector<std::string> args) {
  for (const char* a : {"--erase-time", "0", "--reboot-time", "0", "--fw-after", "425"}) args.emplace_back(a);
  return args;
}

// --- the tool ------------------------------------------------------------------

// The tool's core on a thread of its own, running its event loop as the
// program does. The end of an update is seen at the end of the tick that
// finished it, from a step the cycle runs on every tick.
class ToolRig {
 public:
  explicit ToolRig(std::vector<std::string> args)
      : core_(system_clock(), system_multimedia_timer(), [this](CycleHooks& h) {
          // The link's step opens every tick, the server's is the last but
          // one: between them the tick's own time, around BootloaderRun the
          // update's steps.
          h.ETH_ComManagement = [this, step = h.ETH_ComManagement] {
            tick_started();
            step();
          };
          h.FTDI_ComManagement = [this, step = h.FTDI_ComManagement] {
            tick_started();
            step();
          };
          h.BootloaderRun = [this, step = h.BootloaderRun] {
            const Clock::time_point t0 = Clock::now();
            if (armed_ && !running_) {
              // The request waits for the next tick, as every button's does;
              // the update's time starts with the tick that takes it.
              running_ = true;
              split_.start_wait = tick_start_ - clicked_;
              started_ = tick_start_;
            }
            step();
            if (running_) split_.update_steps += Clock::now() - t0;
          };
          h.RaRoTCP_Run = [this, step = h.RaRoTCP_Run] {
            step();
            after_tick();
          };
        }) {
    args.insert(args.begin(), {"qrm-service", "--headless"});
    thread_ = std::thread([this, args] {
      core_.start(args);
      core_.loop().run();
      core_.shutdown();
    });
  }
  ~ToolRig() {
    core_.loop().quit();
    thread_.join();
  }

  template <class F>
  auto ask(F f) -> decltype(f(std::declval<ServiceCore&>())) {
    return qrm::bench::ask_core(core_, f);
  }

  // Waits (untimed) until the link is in normal service; after an update the
  // device restarts and the link finds it again.
  bool connected() {
    const auto deadline = Clock::now() + kConnectTimeout;
    while (Clock::now() < deadline) {
      if (ask([](ServiceCore& c) { return c.link().gbServiceComOK; })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Where an update's time went: waiting between ticks, in the update's own
  // steps, in the rest of the ticks (the refresh walk and the other steps).
  struct Split {
    Clock::duration start_wait{}, pauses{}, update_steps{}, ticks{};
  };
  Split split() {
    std::lock_guard lock(mutex_);
    return split_done_;
  }

  // One update as the buttons start it; its time from the start of the tick
  // that took the request to the end of the tick that finished it, or
  // nothing when it failed.
  std::optional<Clock::duration> update(const std::string& image, std::string& error) {
    {
      std::lock_guard lock(mutex_);
      done_ = false;
    }
    core_.loop().post([this, image] {
      core_.file_chosen("button_LoadHex", image);
      runs_before_ = core_.firmware_update().runs_finished();
      clicked_ = Clock::now();
      split_ = {};
      running_ = false;
      armed_ = true;
      core_.input().click("button_UpdateDevice");
    });
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, kUpdateTimeout, [this] { return done_; })) {
      error = "the update did not end";
      return std::nullopt;
    }
    if (!succeeded_) {
      error = last_error_;
      return std::nullopt;
    }
    return ended_ - started_;
  }

 private:
  void tick_started() {
    tick_start_ = Clock::now();
    if (running_) split_.pauses += tick_start_ - last_tick_end_;
  }
  void after_tick() {
    if (!running_) return;
    const Clock::time_point now = Clock::now();
    split_.ticks += now - tick_start_;
    last_tick_end_ = now;
    if (core_.firmware_update().runs_finished() == runs_before_) return;
    armed_ = running_ = false;
    std::lock_guard lock(mutex_);
    split_done_ = split_;
    ended_ = now;
    succeeded_ = core_.firmware_update().last_run_succeeded();
    last_error_ = core_.firmware_update().last_error();
    done_ = true;
    finished_.notify_all();
  }

  ServiceCore core_;
  std::thread thread_;
  // Core thread only.
  bool armed_ = false, running_ = false;
  int runs_before_ = 0;
  Clock::time_point clicked_, started_, tick_start_, last_tick_end_;
  Split split_;
  // Handed over under the mutex.
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  bool succeeded_ = false;
  std::string last_error_;
  Clock::time_point ended_;
  Split split_done_;
};

// --- the requests of one update, as the tool sent them ----------------------------

struct Recording {
  std::vector<std::string> frames;  // each as sent, carriage return included
  int data_messages = 0;
};

// A trace line "SECONDS < FRAME" is a request the simulator received; its
// payload starts after the start character, address and sequence number.
constexpr std::size_t kPayloadAt = 7;

Recording recording_of(const std::vector<std::string>& trace) {
  Recording r;
  bool inside = false;
  for (const std::string& line : trace) {
    const std::size_t mark = line.find(" < ");
    if (mark == std::string::npos) continue;
    const std::string frame = line.substr(mark + 3);
    const std::string_view payload = std::string_view(frame).substr(std::min(frame.size(), kPayloadAt));
    if (payload.rfind(kActivate, 0) == 0) inside = true;
    if (!inside) continue;
    r.frames.push_back(frame + "\r");
    if (payload.rfind(kData, 0) == 0) ++r.data_messages;
    if (payload.rfind(kStart, 0) == 0) break;
  }
  return r;
}

bool is_check(const std::string& frame) {
  return frame.size() > kPayloadAt && std::string_view(frame).substr(kPayloadAt).rfind(kCheck, 0) == 0;
}

// One update of the tool against a simulator that prints what it receives.
// `link_args` gets the simulator's address or pseudo-terminal.
template <typename LinkArgs>
Recording record(const std::vector<std::string>& sim_args, LinkArgs&& link_args, const std::string& image,
                 std::string& error) {
  ChildProcess sim;
  std::vector<std::string> argv{QRM_SIM_BINARY, "--trace"};
  for (const std::string& a : quick_device(sim_args)) argv.push_back(a);
  std::string pty;
  if (!sim.start(argv) ||
      !sim.wait_for_stdout(
          [&](const std::string& l) {
            if (l.rfind("/dev/", 0) == 0) pty = l;
            return l == "ready";
          },
          std::chrono::seconds(10))) {
    error = "the tracing simulator did not start";
    return {};
  }
  {
    ToolRig tool(link_args(pty));
    if (!tool.connected()) {
      error = "the tool did not connect to the tracing simulator";
      return {};
    }
    if (!tool.update(image, error)) return {};
  }
  sim.stop();
  Recording r = recording_of(sim.stdout_lines());
  if (r.frames.empty() || r.data_messages == 0) error = "the trace held no update";
  return r;
}

// --- the plain client ------------------------------------------------------------

// Writes every request, reads to the reply's carriage return, makes the
// pause before the check.
template <typename Write, typename ReadSome>
bool replay(const Recording& r, Write&& write, ReadSome&& read_some) {
  char buf[700];
  for (const std::string& frame : r.frames) {
    if (is_check(frame)) std::this_thread::sleep_for(std::chrono::milliseconds(kCheckWaitMs));
    if (!write(frame)) return false;
    for (bool cr = false; !cr;) {
      const long n = read_some(buf, sizeof buf);
      if (n <= 0) return false;
      cr = std::find(buf, buf + n, '\r') != buf + n;
    }
  }
  return true;
}

// Waits up to a second for input; the byte count read, 0 after the second.
long read_with_deadline(int fd, char* buf, std::size_t n) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 1000) <= 0) return 0;
  return static_cast<long>(::read(fd, buf, n));
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

int plain_tcp_client(const std::string& address) {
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


// --- the runs ------------------------------------------------------------------

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the tool's update and the plain one in turn on every iteration. The
// ratio is the median of the per-update ratios: on a busy machine one slow
// update (of either side) says nothing about the other.
template <typename Plain>
void run(benchmark::State& state, ToolRig& tool, const std::string& image, const Recording& r, Plain&& plain) {
  std::vector<double> tool_ms, plain_ms, ratios, pause_ms, update_ms, other_ms, start_wait_ms;
  for (auto _ : state) {
    state.PauseTiming();
    const bool connected = tool.connected();
    state.ResumeTiming();
    if (!connected) {
      state.SkipWithError("the tool did not connect");
      return;
    }
    std::string error;
    const std::optional<Clock::duration> t = tool.update(image, error);
    if (!t) {
      state.SkipWithError(error.c_str());
      return;
    }
    const Clock::time_point p0 = Clock::now();
    if (!plain()) {
      state.SkipWithError("the plain client's update failed");
      return;
    }
    const double p = ms(Clock::now() - p0);
    tool_ms.push_back(ms(*t));
    const ToolRig::Split split = tool.split();
    pause_ms.push_back(ms(split.pauses));
    start_wait_ms.push_back(ms(split.start_wait));
    update_ms.push_back(ms(split.update_steps));
    other_ms.push_back(ms(split.ticks - split.update_steps));
    plain_ms.push_back(p);
    if (p > 0) ratios.push_back(ms(*t) / p);
  }
  state.counters["tool_ms"] = median(tool_ms);
  state.counters["plain_ms"] = median(plain_ms);
  state.counters["tool_pause_ms"] = median(pause_ms);
  state.counters["start_wait_ms"] = median(start_wait_ms);
  state.counters["tool_update_steps_ms"] = median(update_ms);
  state.counters["tool_other_steps_ms"] = median(other_ms);
  state.counters["requests"] = static_cast<double>(r.frames.size());
  state.counters["data_messages"] = r.data_messages;
  if (!ratios.empty()) state.counters["ratio"] = median(ratios);
}

// The image in a folder of the run's own.
struct Image {
  test::TestHome home;
  std::string path = home.file("image.hex");
  Image() { std::ofstream(path, std::ios::binary) << image_text(); }
};

void BM_FirmwareUpdateTcp(benchmark::State& state) {
  const Image image;
  const auto tool_link = [](const std::string& address) {
    return std::vector<std::string>{"/IP", address};
  };
  std::string error;
  const std::string traced = test::unique_loopback();
  const Recording r = record({"--listen", traced + ":50000"}, [&](const std::string&) { return tool_link(traced); },
                             image.path, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Addresses of this run's own, so runs side by side do not meet.
  const std::string plain_address = test::unique_loopback(), tool_address = test::unique_loopback();
  SimChild plain_sim(quick_device({"--listen", plain_address + ":50000"}));
  SimChild tool_sim(quick_device({"--listen", tool_address + ":50000"}));
  if (!plain_sim.ready() || !tool_sim.ready()) {
    state.SkipWithError("simulator not ready");
    return;
  }
  ToolRig tool(tool_link(tool_address));
  run(state, tool, image.path, r, [&] {
    const int fd = plain_tcp_client(plain_address);
    if (fd < 0) return false;
    const bool ok = replay(
        r, [&](const std::string& f) { return ::send(fd, f.data(), f.size(), MSG_NOSIGNAL) == ssize_t(f.size()); },
        [&](char* b, std::size_t n) { return read_with_deadline(fd, b, n); });
    ::close(fd);
    return ok;
  });
}

void BM_FirmwareUpdatePty(benchmark::State& state) {
  const Image image;
  // One rate throughout: the device comes back at its initial rate after
  // every start, and the line does not have to follow it.
  const auto tool_link = [](const std::string& pty) {
    return std::vector<std::string>{"/USBPort", pty, "/Speed", "57600", "/NoUSBDelay"};
  };
  std::string error;
  const Recording r = record({"--pty"}, tool_link, image.path, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  SimChild plain_sim(quick_device({"--pty"}));
  SimChild tool_sim(quick_device({"--pty"}));
  if (!plain_sim.ready() || !tool_sim.ready() || plain_sim.pty().empty() || tool_sim.pty().empty()) {
    state.SkipWithError("simulator not ready");
    return;
  }
  ToolRig tool(tool_link(tool_sim.pty()));
  run(state, tool, image.path, r, [&] {
    const int fd = qrm::bench::plain_tty(plain_sim.pty());
    if (fd < 0) return false;
    const bool ok = replay(
        r, [&](const std::string& f) { return write_all(fd, f); },
        [&](char* b, std::size_t n) { return read_with_deadline(fd, b, n); });
    ::close(fd);
    return ok;
  });
}

}  // namespace

BENCHMARK(BM_FirmwareUpdateTcp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareUpdatePty)->UseRealTime()->Unit(benchmark::kMillisecond);
