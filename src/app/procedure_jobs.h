#pragma once
// The one-shot runs of the lookup-table download and of the PID auto-tuning:
// each drives its page's controls as a user would and ends with the exit
// code of the outcome. A stop signal cancels what the unit is running (the
// table started, the tuning run) before the run ends.

#include <cstdint>
#include <optional>
#include <string>

#include "app/headless_job.h"
#include "app/startup_options.h"

namespace qrm {

// Loads the file, downloads it once connected, and optionally starts a sub
// table on a channel.
class LutDownloadJob final : public HeadlessJob {
 public:
  LutDownloadJob(std::string path, std::optional<StartupOptions::LutStart> start);
  // Loads and checks the table before the link is opened.
  std::optional<int> prepare(ServiceCore& core) override;
  std::optional<int> step(ServiceCore& core) override;

 protected:
  std::optional<int> cancel_step(ServiceCore& core) override;

 private:
  enum class Phase { Load, Connect, Download, Start, Started };
  std::optional<int> download(ServiceCore& core);
  std::optional<int> started(ServiceCore& core);

  std::string path_;
  std::optional<StartupOptions::LutStart> start_;
  Phase phase_ = Phase::Load;
  std::string last_report_;
  int status_reads_at_start_ = -1;
  bool cancel_clicked_ = false;
};

// Runs a tuning on a channel, prints each status and the results, and
// optionally copies and writes the recommended values.
class AutoTuneJob final : public HeadlessJob {
 public:
  AutoTuneJob(int channel, int model, bool copy);
  std::optional<int> step(ServiceCore& core) override;

 protected:
  std::optional<int> cancel_step(ServiceCore& core) override;

 private:
  enum class Phase { Connect, Start, Running, Copy, Write };
  std::optional<int> running(ServiceCore& core);
  // Rides out a lost link for a while: the device tunes on by itself.
  std::optional<int> link_down(ServiceCore& core);
  void print_hints(ServiceCore& core);
  void print_results(ServiceCore& core);
  // Every value of the final pass into the run's record.
  void record_last_pass(ServiceCore& core);
  std::string error_words(ServiceCore& core);

  int channel_;
  int model_;
  bool copy_;
  Phase phase_ = Phase::Connect;
  int passes_at_start_ = 0;
  int passes_seen_ = 0;
  bool seen_active_ = false;
  bool success_seen_ = false;
  std::string last_status_;
  int last_progress_decade_ = -1;
  int copies_before_ = 0;
  std::optional<std::int64_t> link_down_since_ms_;
  bool cancel_clicked_ = false;
};

}  // namespace qrm
