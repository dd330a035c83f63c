// CPU time of the two walks that run on every service-cycle tick: the refresh
// of the monitor values (mode 4: 106 values in three bulk reads) and the check
// of the typed-in values (mode 8). The device answers at once, so what is
// measured is the walk itself: queuing, frame building and decoding, number
// formatting and parsing, the form model. The budget is 25 us per refresh
// walk, and no allocation per value.
//
// Counters:
//   us_per_walk      CPU time of one walk
//   allocs_per_walk  heap allocations of one walk, after the first
//   ratio_to_printf  the walk against a plain baseline in the same run:
//                    printing the same 106 values twice each ("%.3f" and
//                    "%.7g") with snprintf into fixed buffers, the least any
//                    refresh has to do and done without our code.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "support/manual_timer.h"
#include "app/link_presenter.h"
#include "form/form_model.h"
#include "protocol/frame_codec.h"
#include "link/link_port.h"
#include "link/transactions.h"
#include "params/par_config.h"
#include "params/parameter_commands.h"
#include "platform/clock.h"
#include "platform/number_format.h"

// Every heap allocation of the process is counted; the walks are measured
// between two readings.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

[[gnu::noinline]] void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace qrm;

constexpr int kRefreshValues = 106;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A device that answers every request the moment it is sent: every parameter
// is a float within -1000 and 1000. The device's own work stays out of the
// figure as far as it can: the replies are built once, and a reply only gets
// its sequence number and CRC patched in. The CRC-16 is linear, so the CRC of
// header and values is the header's CRC carried over the values' length,
// combined with the values' own CRC, both known in advance.
class InstantDevice final : public LinkPort {
 public:
  explicit InstantDevice(FrameDecoder& decoder) : decoder_(decoder) {}

  // With `vary`, every value differs from the one of the tick before.
  void next_tick() { ++tick_; }
  bool vary = false;
  // False when a patched reply differed from one built the plain way.
  bool replies_checked = true;

  SendResult send_frame(char typ, std::uint8_t adress, std::string_view payload,
                        std::uint16_t sequence) override {
    // Building the request frame is the link's work, so it is measured.
    const EncodedFrame frame = encode_frame(typ, adress, payload, sequence);
    if (payload.starts_with("?PX")) {
      const std::uint8_t n = HexToUc(payload.data() + 3);
      Reply& reply = reply_for(adress, n, vary ? tick_ % 2 : 0);
      patch(reply, sequence);
      pending_ = reply.frame;
    } else if (payload.starts_with("?PL")) {
      std::string limits;
      append_uc_hex(limits, kLimitTypeFloat);
      append_ul_hex(limits, float_bits(-1000.0f));
      append_ul_hex(limits, float_bits(1000.0f));
      pending_ = encode_reply(adress, sequence, limits);
    } else {
      pending_ = encode_ack(adress, sequence, frame.crc);
    }
    return {frame.crc, true};
  }
  // As the links receive: the bytes that arrived, fed to the decoder at once.
  ReceiveStatus receive_frame() override {
    std::string_view rest = pending_;
    while (!rest.empty()) {
      rest.remove_prefix(decoder_.feed(rest));
      if (decoder_.frame_done()) break;
    }
    pending_.clear();
    return decoder_.frame_done() ? ReceiveStatus::Frame : ReceiveStatus::NoFrame;
  }
  WaitStatus wait_for_input(int) override { return WaitStatus::Timeout; }
  void close_after_error() override {}

 private:
  static constexpr std::size_t kHeaderLength = 7;  // start, address, sequence

  struct Reply {
    bool built = false;
    std::string frame;
    std::uint16_t values_crc = 0;
    std::array<std::uint16_t, 16> carry{};  // CRC of bit b carried over the values
  };

  Reply& reply_for(std::uint8_t address, std::uint8_t n, unsigned variant) {
    Reply& r = replies_[variant][n];
    if (r.built) return r;
    std::string values;
    for (unsigned i = 0; i < n; ++i) {
      append_ul_hex(values, float_bits(25.0f + 0.001f * static_cast<float>(i + 100 * variant)));
    }
    r.frame = encode_reply(address, 0, values);
    r.values_crc = crc16_xmodem(values);
    const std::string zeros(values.size(), '\0');
    for (unsigned b = 0; b < 16; ++b) {
      r.carry[b] = crc16_xmodem(zeros, static_cast<std::uint16_t>(1u << b));
    }
    r.built = true;
    // Once per reply: the patched frame must be the frame built plainly.
    Reply copy = r;
    patch(copy, 0x1234);
    replies_checked = replies_checked && copy.frame == encode_reply(address, 0x1234, values);
    return r;
  }

  static void patch(Reply& r, std::uint16_t sequence) {
    char* f = r.frame.data();
    AddUiHex(f + 3, sequence);
    const std::uint16_t header_crc = crc16_xmodem({f, kHeaderLength});
    std::uint16_t crc = r.values_crc;
    for (unsigned b = 0; b < 16; ++b) {
      if (header_crc & (1u << b)) crc ^= r.carry[b];
    }
    AddUiHex(f + r.frame.size() - 5, crc);
  }

  unsigned tick_ = 0;
  std::array<std::array<Reply, 256>, 2> replies_{};
  FrameDecoder& decoder_;
  std::string pending_;
};

struct Core {
  Core() {
    set_current_number_format(NumberFormat::from_locale_name("de_DE"));
    link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&device);
    walk.PAR_Config(WalkMode::ReadLimits);
  }
  FormModel form;
  LinkState link;
  test::ManualTimer timer;
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer};
  InstantDevice device{tx.decoder()};
  ParameterCommands par{form, tx};
  ParConfig walk{form, link, par};
};

// The baseline: the same number of values printed the plainest way.
struct PrintfLabels {
  std::array<std::array<char, 32>, kRefreshValues> text{};
  std::array<std::array<char, 32>, kRefreshValues> tag{};
  void print(float first) {
    for (int i = 0; i < kRefreshValues; ++i) {
      const double v = first + 0.001f * static_cast<float>(i);
      std::snprintf(text[static_cast<std::size_t>(i)].data(), 32, "%.3f", v);
      std::snprintf(tag[static_cast<std::size_t>(i)].data(), 32, "%.7g", v);
    }
  }
};

double printf_baseline_us(int rounds) {
  PrintfLabels labels;
  const double start = process_cpu_seconds();
  for (int r = 0; r < rounds; ++r) {
    labels.print(r % 2 == 0 ? 25.0f : 25.1f);
    benchmark::DoNotOptimize(labels.text[0].data());
  }
  return (process_cpu_seconds() - start) * 1e6 / rounds;
}

void report_walk(benchmark::State& state, Core& core, WalkMode mode) {
  constexpr int kCountedWalks = 100;
  const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
  for (int i = 0; i < kCountedWalks; ++i) {
    core.device.next_tick();
    core.walk.PAR_Config(mode);
  }
  const std::uint64_t allocations = g_allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_walk"] = static_cast<double>(allocations) / kCountedWalks;
  state.counters["us_per_walk"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (!core.link.gbServiceComOK) state.SkipWithError("the walk lost the link");
  if (!core.device.replies_checked) state.SkipWithError("the device built a wrong reply");
}

void refresh_walk(benchmark::State& state, bool vary) {
  Core core;
  core.device.vary = vary;
  core.walk.PAR_Config(WalkMode::Refresh);  // the first walk gives every label its room
  const double walk_start = process_cpu_seconds();
  for (auto _ : state) {
    core.device.next_tick();
    core.walk.PAR_Config(WalkMode::Refresh);
  }
  const double walk_us = (process_cpu_seconds() - walk_start) * 1e6 / static_cast<double>(state.iterations());
  const double baseline_us = printf_baseline_us(2000);
  if (baseline_us > 0) state.counters["ratio_to_printf"] = walk_us / baseline_us;
  report_walk(state, core, WalkMode::Refresh);
}

// Every value changes on every tick: the most work a refresh does.
void BM_RefreshWalk_AllValuesChange(benchmark::State& state) { refresh_walk(state, true); }
BENCHMARK(BM_RefreshWalk_AllValuesChange)->Unit(benchmark::kMicrosecond);

// Nothing changes: what the walk costs besides formatting.
void BM_RefreshWalk_SteadyValues(benchmark::State& state) { refresh_walk(state, false); }
BENCHMARK(BM_RefreshWalk_SteadyValues)->Unit(benchmark::kMicrosecond);

// The baseline on its own, for the record.
void BM_Baseline_Printf106Values(benchmark::State& state) {
  PrintfLabels labels;
  float first = 25.0f;
  for (auto _ : state) {
    labels.print(first);
    first = first == 25.0f ? 25.1f : 25.0f;
    benchmark::DoNotOptimize(labels.text[0].data());
  }
}
BENCHMARK(BM_Baseline_Printf106Values)->Unit(benchmark::kMicrosecond);

// Formatting alone: a float label's text and tag for 106 changing values.
void BM_FormatLabel106Values(benchmark::State& state) {
  const NumberFormat format = NumberFormat::from_locale_name("de_DE");
  std::array<std::string, kRefreshValues> text;
  std::array<std::string, kRefreshValues> tag;
  float first = 25.0f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      format.format_label_to(text[i], tag[i], first + 0.001f * static_cast<float>(i), 3);
    }
    first = first == 25.0f ? 25.1f : 25.0f;
    benchmark::DoNotOptimize(text[0].data());
  }
  state.counters["ns_per_value"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRefreshValues * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatLabel106Values)->Unit(benchmark::kMicrosecond);

// Nothing typed: the usual tick.
void BM_CheckWalk_EmptyEditors(benchmark::State& state) {
  Core core;
  for (auto _ : state) core.walk.PAR_Config(WalkMode::Check);
  report_walk(state, core, WalkMode::Check);
}
BENCHMARK(BM_CheckWalk_EmptyEditors)->Unit(benchmark::kMicrosecond);

// Every number and text editor holds a value: the most work a check does.
void BM_CheckWalk_AllEditorsTyped(benchmark::State& state) {
  Core core;
  for (const CatalogueRow& row : catalogue()) {
    if (row.kind == RowKind::Number) core.form.text_box(row.editor).set_text("12,5");
    if (row.kind == RowKind::Text) core.form.text_box(row.editor).set_text("Object:{1000;1;3;6}\u00B0C");
  }
  for (auto _ : state) core.walk.PAR_Config(WalkMode::Check);
  report_walk(state, core, WalkMode::Check);
}
BENCHMARK(BM_CheckWalk_AllEditorsTyped)->Unit(benchmark::kMicrosecond);

}  // namespace
