// The fast recorder's ingest: one tick's worth of six 50-sample data replies
// (as at 90 Hz with a 500 ms cycle and a little backlog) decoded and stored
// in the ring cache, per sample set, against a plain copy of the same bytes
// measured in the same run. Once with the cache nearly empty and once with
// it full (wrapped, every new set overwriting the oldest): matching a sample
// to its set must not get dearer with the number of sets held.
//
// Counters: ingest_ns_per_set, copy_ns_per_set, ratio_to_copy, and
// ratio_to_empty: the cache measured against a nearly empty one fed the same
// ticks in turn.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/frame_codec.h"
#include "recorder/dso_cache.h"
#include "recorder/dso_messages.h"

namespace {

constexpr int kSetsPerReply = qrm::kDsoMaxSamplesPerReply;

// The six replies of one tick starting at `from`.
std::vector<std::string> tick_replies(std::uint16_t from) {
  std::vector<std::string> out;
  for (int ch = 1; ch <= qrm::kDsoChannels; ++ch) {
    std::string p;
    qrm::append_ui_hex(p, static_cast<std::uint16_t>(from + kSetsPerReply));
    qrm::append_uc_hex(p, 0);
    qrm::append_ui_hex(p, kSetsPerReply);
    for (int k = 0; k < kSetsPerReply; ++k)
      qrm::append_float_hex(p, static_cast<float>(ch * 100000 + from + k));
    out.push_back(std::move(p));
  }
  return out;
}

// The baseline: the same bytes copied once into a buffer, nothing decoded.
double copy_ns_per_set(const std::vector<std::vector<std::string>>& ticks) {
  std::vector<char> sink(8192);
  const int rounds = 20000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    std::size_t at = 0;
    for (const std::string& reply : ticks[static_cast<std::size_t>(r) % ticks.size()]) {
      std::memcpy(sink.data() + at, reply.data(), reply.size());
      at += reply.size();
    }
    benchmark::DoNotOptimize(sink.data());
    benchmark::ClobberMemory();
  }
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  return ns / (static_cast<double>(rounds) * kSetsPerReply);
}

void ingest(benchmark::State& state, bool full) {
  // Positions are 16 bits; 1311 ticks of 50 sets cover them all but a few.
  std::vector<std::vector<std::string>> ticks;
  for (int t = 0; t < 1310; ++t) ticks.push_back(tick_replies(static_cast<std::uint16_t>(t * kSetsPerReply)));
  const double copy_ns = copy_ns_per_set(ticks);

  auto run_tick = [&](qrm::DsoCache& cache, std::size_t t) {
    const std::vector<std::string>& replies = ticks[t % ticks.size()];
    const auto from = static_cast<std::uint16_t>((t % ticks.size()) * kSetsPerReply);
    for (int ch = 1; ch <= qrm::kDsoChannels; ++ch) {
      const auto r = qrm::parse_dso_data_reply(replies[static_cast<std::size_t>(ch - 1)]);
      for (std::uint16_t k = 0; k < r->count; ++k)
        cache.DSO_AddDataPointToCache(ch, static_cast<std::uint16_t>(from + k), r->samples[k]);
    }
  };
  // The cache measured, and beside it one that stays nearly empty and takes
  // the same ticks in turn: the full cache's cost over the empty one's says
  // whether ingest stays flat however much the ring holds.
  qrm::DsoCache cache, empty;
  std::size_t t = 0;
  if (full)
    while (!cache.wrapped) run_tick(cache, t++);
  auto timed_tick = [&](qrm::DsoCache& c) {
    const auto t0 = std::chrono::steady_clock::now();
    run_tick(c, t);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  };
  std::int64_t sets = 0;
  double ns = 0.0, empty_ns = 0.0;
  for (auto _ : state) {
    ns += timed_tick(cache);
    state.PauseTiming();
    empty_ns += timed_tick(empty);
    state.ResumeTiming();
    ++t;
    sets += kSetsPerReply;
    // "Empty" stays empty: the ring is cleared, untimed, long before it fills.
    if (!full && cache.writeIndex > 2000) cache.DSO_ClearCache();
    if (empty.writeIndex > 2000) empty.DSO_ClearCache();
  }
  const double ingest_ns = sets > 0 ? ns / static_cast<double>(sets) : 0.0;
  state.SetItemsProcessed(sets);
  state.counters["ingest_ns_per_set"] = ingest_ns;
  state.counters["copy_ns_per_set"] = copy_ns;
  state.counters["ratio_to_copy"] = copy_ns > 0 ? ingest_ns / copy_ns : 0.0;
  state.counters["ratio_to_empty"] = empty_ns > 0 ? ns / empty_ns : 0.0;
  state.counters["sets_held"] = full ? qrm::kDsoCacheSize : cache.writeIndex;
}

}  // namespace

BENCHMARK_CAPTURE(ingest, cache_empty, false);
BENCHMARK_CAPTURE(ingest, cache_full, true);
