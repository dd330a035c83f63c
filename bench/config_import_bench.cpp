// A configuration import of the largest file the tool takes (just under
// 4 MiB) of short lines, the catalogue's own keys at its end: the whole walk
// of "Import Config" with the real catalogue, reading the file included.
// The budget is 1 s per MiB and at most 3 x the file's size in extra memory
// at the peak, all of it returned afterwards.
//
// Counters:
//   s_per_mib          seconds of one import per MiB of file
//   ratio_to_read      the import against a plain baseline in the same run:
//                      open() and read() of the same file into one string
//   peak_extra_ratio   the most heap the import held at once beyond what was
//                      in use before it, per byte of file
//   read_peak_ratio    the same for the plain read (about 1)
//   kept_ratio         heap still held after the import, per byte of file
//
// BM_ConfigExportOver4MiB: "Export Config" over the same file, which reads
// it, keeps its other lines and writes it whole; for the record, the same
// counters against one plain write of the same bytes (export_s_per_mib,
// ratio_to_write, peak_extra_ratio).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "app/link_presenter.h"
#include "files/ini_config.h"
#include "form/form_model.h"
#include "link/transactions.h"
#include "params/catalogue.h"
#include "params/par_config.h"
#include "params/parameter_commands.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/number_format.h"
#include "platform/outside_file.h"
#include "support/manual_timer.h"
#include "support/test_env.h"

// Every heap block of the process is counted while it lives, so the peak of
// a stretch of work can be read.
namespace {
std::atomic<std::int64_t> g_heap_in_use{0};
std::atomic<std::int64_t> g_heap_peak{0};

void count_alloc(void* p) {
  const auto now = g_heap_in_use.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
}
void count_free(void* p) {
  if (p != nullptr) g_heap_in_use.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  count_alloc(p);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  count_free(p);
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  count_free(p);
  std::free(p);
}

namespace {

using namespace qrm;

constexpr double kMiB = 1024.0 * 1024.0;

// The tool's walk, form and file access without a device: an import never
// talks to one.
struct ImportRig {
  ImportRig() { set_current_number_format(NumberFormat::from_locale_name("en_US")); }
  FormModel form;
  LinkState link;
  test::ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer};
  ParameterCommands par{form, tx};
  ParConfig walk{form, link, par};
  IniConfig ini{form, walk};
};

// Lines of about 26 bytes until just under the cap, then every catalogue
// row's key, so each look-up finds its key at the far end.
std::string write_large_file(const test::TestHome& home) {
  std::string tail = "[BIG_PAR]\r\n";
  std::string numbers = "[SRV_PAR]\r\n";
  for (const CatalogueRow& row : catalogue()) {
    if (row.kind == RowKind::Text) {
      tail += std::string(row.label) + "=Text\r\n";
    } else {
      numbers += std::string(row.label) + "=1.25\r\n";
    }
  }
  std::string text = "[SRV_PAR]\r\n";
  const std::size_t room = kConfigFileCap - 1 - tail.size() - numbers.size();
  for (int i = 0; text.size() + 32 < room; ++i) text += "label_PAR_FILL" + std::to_string(100000 + i) + "=1.25\r\n";
  text += numbers + tail;
  const std::string path = home.file("large.ini");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string plain_read(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void BM_ConfigImport4MiB(benchmark::State& state) {
  test::TestHome home;
  const std::string path = write_large_file(home);
  const double size = static_cast<double>(plain_read(path).size());
  ImportRig rig;
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, baseline{};
  double peak_extra = 0, read_peak = 0, kept = 0;
  bool ok = true;
  for (auto _ : state) {
    ::malloc_trim(0);
    std::int64_t before = g_heap_in_use.load();
    g_heap_peak.store(before);
    const auto t0 = Clock::now();
    ok = rig.ini.import_config(path).outcome == ConfigFileResult::Outcome::kDone && ok;
    const auto t1 = Clock::now();
    peak_extra = std::max(peak_extra, static_cast<double>(g_heap_peak.load() - before));
    kept = std::max(kept, static_cast<double>(g_heap_in_use.load() - before));

    before = g_heap_in_use.load();
    g_heap_peak.store(before);
    const auto t2 = Clock::now();
    const std::string bytes = plain_read(path);
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(bytes.data());
    read_peak = std::max(read_peak, static_cast<double>(g_heap_peak.load() - before));
    ours += t1 - t0;
    baseline += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_s = std::chrono::duration<double>(ours).count() / n;
  const double baseline_s = std::chrono::duration<double>(baseline).count() / n;
  state.counters["s_per_mib"] = ours_s / (size / kMiB);
  state.counters["ratio_to_read"] = baseline_s > 0 ? ours_s / baseline_s : 0;
  state.counters["peak_extra_ratio"] = peak_extra / size;
  state.counters["read_peak_ratio"] = read_peak / size;
  state.counters["kept_ratio"] = std::max(kept, 0.0) / size;
  state.counters["file_MiB"] = size / kMiB;
  if (!ok) state.SkipWithError("the import did not take the file");
}
BENCHMARK(BM_ConfigImport4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConfigExportOver4MiB(benchmark::State& state) {
  test::TestHome home;
  const std::string original = plain_read(write_large_file(home));
  const std::string path = home.file("export.ini");
  const std::string plain = home.file("plain.ini");
  const double size = static_cast<double>(original.size());
  ImportRig rig;
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, baseline{};
  double peak_extra = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary) << original;
    ::malloc_trim(0);
    state.ResumeTiming();
    const std::int64_t before = g_heap_in_use.load();
    g_heap_peak.store(before);
    const auto t0 = Clock::now();
    ok = rig.ini.export_config(path).outcome == ConfigFileResult::Outcome::kDone && ok;
    const auto t1 = Clock::now();
    peak_extra = std::max(peak_extra, static_cast<double>(g_heap_peak.load() - before));
    const auto t2 = Clock::now();
    ok = write_file_atomically(plain, original).ok() && ok;
    const auto t3 = Clock::now();
    ours += t1 - t0;
    baseline += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_s = std::chrono::duration<double>(ours).count() / n;
  const double baseline_s = std::chrono::duration<double>(baseline).count() / n;
  state.counters["export_s_per_mib"] = ours_s / (size / kMiB);
  state.counters["ratio_to_write"] = baseline_s > 0 ? ours_s / baseline_s : 0;
  state.counters["peak_extra_ratio"] = peak_extra / size;
  if (!ok) state.SkipWithError("the export did not write the file");
}
BENCHMARK(BM_ConfigExportOver4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
