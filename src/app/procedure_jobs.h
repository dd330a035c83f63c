#pragma once
// The one-shot runs of the lookup-table download and of the PID auto-tuning:
// each drives its page's controls as a user would and ends with the exit
// code of the outcome.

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

 private:
  enum class Phase { Load, Connect, Download, Start, Started };
  std::optional<int> download(ServiceCore& core);
  std::optional<int> started(ServiceCore& core);

  std::string path_;
  std::optional<StartupOptions::LutStart> start_;
  Phase phase_ = Phase::Load;
  std::string last_report_;
  int status_reads_at_start_ = -1;
};

// Runs a tuning on a channel, prints each status and the results, and
// optionally copies and writes the recommended values.
class AutoTuneJob final : public HeadlessJob {
 public:
  AutoTuneJob(int channel, int model, bool copy);
  std::optional<int> step(ServiceCore& core) override;

 private:
  enum class Phase { Connect, Start, Running, Copy, Write };
  std::optional<int> running(ServiceCore& core);
  void print_results(ServiceCore& core);

  int channel_;
  int model_;
  bool copy_;
  Phase phase_ = Phase::Connect;
  int passes_at_start_ = 0;
  int passes_seen_ = 0;
  bool seen_active_ = false;
  std::string last_status_;
  int last_progress_decade_ = -1;
  int copies_before_ = 0;
};

}  // namespace qrm
