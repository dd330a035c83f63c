// The monitor history over a long run, against its budgets:
//  - memory: a day at one row per second (86,400 rows of 106 values) adds at
//    most 50 MB to the process ("mb_added", the larger of "heap_MB" from the
//    allocator and "rss_MB" from the kernel);
//  - export of those rows, 24 columns, to a file: at most 3 times writing the
//    same bytes with one buffered write ("ratio_to_write"; both flush the
//    file to the disk), and under 2 s ("export_s"); the same with ISO times;
//  - one history tick with 106 values (the record walk and storing the row):
//    at most 20 us of CPU per row ("us_per_row").
//
// The values are what the refresh walk leaves in the tags: floats with seven
// significant digits, changing from row to row, the costliest common case.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "form/form_model.h"
#include "app/link_presenter.h"
#include "link/transactions.h"
#include "monitor/history_export.h"
#include "monitor/monitor_history.h"
#include "params/catalogue.h"
#include "params/par_config.h"
#include "params/parameter_commands.h"
#include "platform/clock.h"
#include "platform/number_format.h"
#include "support/manual_timer.h"
#include "support/manual_wall_clock.h"

namespace {

using namespace qrm;

constexpr std::size_t kDayRows = 86'400;
constexpr int kTagVariants = 997;  // prime, so columns do not repeat in step

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qrm-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The pieces of the core the history needs, with no device behind them.
struct HistoryRig {
  HistoryRig() {
    walk.MonitorHistory_Add = [this](std::string_view column, std::string_view value) {
      history.CSV_SaveMonitorValueToMonitorTable(column, value);
    };
    link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
    for (const CatalogueRow& row : catalogue())
      if (row.kind == RowKind::Value) value_labels.push_back(&form.label(row.label));
    const NumberFormat format = current_number_format();
    for (std::size_t c = 0; c < value_labels.size(); ++c) {
      tags.emplace_back();
      for (int v = 0; v < kTagVariants; ++v)
        tags.back().push_back(format.format_general(static_cast<float>(20.0 + c + 0.0001234 * v)));
    }
  }
  // The labels as a refresh would leave them for row `n`.
  void refresh(std::size_t n) {
    for (std::size_t c = 0; c < value_labels.size(); ++c)
      value_labels[c]->set_tag(tags[c][(n + c * 31) % kTagVariants]);
  }
  void next_second() {
    CivilTime& t = wall.local;
    if (++t.second < 60) return;
    t.second = 0;
    if (++t.minute < 60) return;
    t.minute = 0;
    if (++t.hour < 24) return;
    t.hour = 0;
    ++t.day;
  }
  void take_row(std::size_t n) {
    refresh(n);
    next_second();
    history.CSV_SaveMonitorData_Run();
  }

  FormModel form;
  LinkState link;
  qrm::test::ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer};
  ParameterCommands par{form, tx};
  ParConfig walk{form, link, par};
  qrm::test::ManualWallClock wall;
  MonitorHistory history{form, link, walk, wall, {}};
  std::vector<Control*> value_labels;
  std::vector<std::vector<std::string>> tags;
};

// Heap in use, small blocks and the large ones the allocator maps apart.
double heap_mb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

double rss_mb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

void BM_History24Hours(benchmark::State& state) {
  for (auto _ : state) {
    auto rig = std::make_unique<HistoryRig>();
    rig->take_row(0);  // columns and first allocations
    ::malloc_trim(0);
    const double heap_before = heap_mb(), rss_before = rss_mb();
    for (std::size_t n = 1; n < kDayRows; ++n) rig->take_row(n);
    const double heap = heap_mb() - heap_before, rss = rss_mb() - rss_before;
    state.counters["heap_MB"] = heap;
    state.counters["rss_MB"] = rss;
    state.counters["mb_added"] = std::max(heap, rss);
    state.counters["table_MB"] = static_cast<double>(rig->history.table().memory_bytes()) / 1e6;
    state.counters["rows"] = static_cast<double>(rig->history.table().row_count());
    state.counters["budget_MB"] = 50;
  }
}
BENCHMARK(BM_History24Hours)->Iterations(1)->Unit(benchmark::kMillisecond);

class StringSink final : public FileSink {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

// The baseline: the same bytes, already made, in one write and a flush.
void one_buffered_write(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

void export_against_one_write(benchmark::State& state, TimeFormat time_format) {
  HistoryRig rig;
  for (std::size_t n = 0; n < kDayRows; ++n) rig.take_row(n);
  StringSink same;
  write_history_csv(rig.history.table(), same, false, time_format);
  TempFolder folder;
  const std::string target = folder.file("Monitor History.csv");
  const std::string baseline_target = folder.file("baseline.csv");
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, baseline{};
  bool ok = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ok = write_history_csv(rig.history.table(), target, false, time_format).ok() && ok;
    const auto t1 = Clock::now();
    one_buffered_write(baseline_target, same.text);
    const auto t2 = Clock::now();
    ours += t1 - t0;
    baseline += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_s = std::chrono::duration<double>(ours).count() / n;
  const double baseline_s = std::chrono::duration<double>(baseline).count() / n;
  state.counters["export_s"] = ours_s;
  state.counters["one_write_s"] = baseline_s;
  state.counters["ratio_to_write"] = baseline_s > 0 ? ours_s / baseline_s : 0;
  state.counters["file_MB"] = static_cast<double>(same.text.size()) / 1e6;
  state.counters["budget_ratio"] = 3;
  if (!ok) state.SkipWithError("the export failed");
}

void BM_HistoryExport(benchmark::State& state) { export_against_one_write(state, TimeFormat::kLocal); }
BENCHMARK(BM_HistoryExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with ISO times: each row's time with its milliseconds and offset.
void BM_HistoryExportIsoTimes(benchmark::State& state) { export_against_one_write(state, TimeFormat::kIso); }
BENCHMARK(BM_HistoryExportIsoTimes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Making the export's bytes alone, with nothing written: where the export's
// own time goes.
void BM_HistoryExportBytesOnly(benchmark::State& state) {
  HistoryRig rig;
  for (std::size_t n = 0; n < kDayRows; ++n) rig.take_row(n);
  class Discard final : public FileSink {
   public:
    bool write(std::string_view bytes) override {
      benchmark::DoNotOptimize(bytes.data());
      return true;
    }
  } discard;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    write_history_csv(rig.history.table(), discard, false);
    spent += std::chrono::steady_clock::now() - t0;
  }
  state.counters["ns_per_row"] = std::chrono::duration<double, std::nano>(spent).count() /
                                 static_cast<double>(state.iterations()) / static_cast<double>(kDayRows);
}
BENCHMARK(BM_HistoryExportBytesOnly)->Unit(benchmark::kMillisecond);

void BM_HistoryTick_106Values(benchmark::State& state) {
  HistoryRig rig;
  rig.history.set_max_rows(100'000);
  rig.refresh(0);
  rig.take_row(0);
  for (auto _ : state) {
    rig.next_second();
    rig.history.CSV_SaveMonitorData_Run();
  }
  state.counters["values"] = static_cast<double>(rig.value_labels.size());
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["budget_us"] = 20;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryTick_106Values)->Unit(benchmark::kMicrosecond);

}  // namespace
