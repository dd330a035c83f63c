#include "app/procedure_jobs.h"

#include "app/service_core.h"
#include "monitor/error_texts.h"

namespace qrm {

namespace {

// A run that never leaves the idle status was not started by the device.
constexpr int kPassesToStart = 20;
constexpr int kProgressReportStep = 10;

// The tuning values the run prints and records, with the page's captions.
struct ResultCaption {
  std::uint16_t value;
  const char* label;
  const char* caption;
  const char* key;  // in the run's record
};
constexpr ResultCaption kResultCaptions[] = {
    {tune_value::kKp, "label_AutoTune_Kp", "Kp", "kp"},
    {tune_value::kTi, "label_AutoTune_Ti", "Ti", "ti"},
    {tune_value::kTd, "label_AutoTune_Td", "Td", "td"},
    {tune_value::kSlowKp, "label_AutoTune_SlowKp", "Slow PI Kp", "slow_pi_kp"},
    {tune_value::kSlowTi, "label_AutoTune_SlowTi", "Slow PI Ti", "slow_pi_ti"},
    {tune_value::kRamp, "label_AutoTune_RampMaxSpeed", "Coarse Temp Ramp", "coarse_temp_ramp"},
    {tune_value::kProximity, "label_AutoTune_RampProxWidth", "Proximity Width", "proximity_width"},
    {tune_value::kDamping, "label_AutoTuning_DPartDampingValue", "D Part Damping PT1", "d_part_damping_pt1"},
    {tune_value::k2a, "label_AutoTune_2a", "2a", "2a"},
    {tune_value::k2d, "label_AutoTune_2d", "2d", "2d"},
    {tune_value::kKu, "label_AutoTune_Ku", "Ku", "ku"},
    {tune_value::kTu, "label_AutoTune_Tu", "Tu", "tu"},
    {tune_value::kProgress, nullptr, nullptr, "progress"},
};

// The device's error of the moment, read as the Monitor page reads it.
constexpr std::uint32_t kErrorNumber = 0x01010020;
// The tuning rides out a link lost for up to this long.
constexpr std::int64_t kTuneLinkDownLimitMs = 10000;

std::string channel_name(int channel) { return "CH" + std::to_string(channel); }

}  // namespace

// --- lookup-table download ------------------------------------------------------------

LutDownloadJob::LutDownloadJob(std::string path, std::optional<StartupOptions::LutStart> start)
    : HeadlessJob("lut", "lut-download"), path_(std::move(path)), start_(start) {}

std::optional<int> LutDownloadJob::prepare(ServiceCore& core) {
  const LutLoadResult r = core.lookup_tables().LUT_OpenCSVFile(path_);
  if (!r.ok()) {
    say("error: " + r.info + (r.message.empty() ? std::string() : " " + r.message));
    return kJobFailed;
  }
  const LutTable& table = core.lookup_tables().table();
  say("loaded " + std::to_string(table.LUT_NrOfRecords) + " records (" + std::to_string(table.page_count()) +
      " pages) from " + path_);
  record_.results.push_back({"records", json_number(std::int64_t{table.LUT_NrOfRecords})});
  record_.results.push_back({"pages", json_number(std::int64_t{table.page_count()})});
  std::optional<std::int64_t> table_id;
  for (std::uint32_t i = 0; i < table.LUT_NrOfRecords && !table_id; ++i)
    if (table.LUT_Records[i].code() == lut_code::kTableInfo)
      table_id = static_cast<std::int32_t>(table.LUT_Records[i].word1);
  record_.results.push_back({"table_id", table_id ? json_number(*table_id) : "null"});
  record_.summary_detail = "lookup table " + std::to_string(table.LUT_NrOfRecords) + " records";
  phase_ = Phase::Connect;
  return std::nullopt;
}

std::optional<int> LutDownloadJob::step(ServiceCore& core) {
  switch (phase_) {
    case Phase::Load:
      if (const std::optional<int> code = prepare(core)) return code;
      return std::nullopt;
    case Phase::Connect: {
      bool now = false;
      if (const auto code = wait_for_connection(core, now)) return code;
      if (!now) return std::nullopt;
      core.input().click("button_LUT_Download");
      phase_ = Phase::Download;
      return std::nullopt;
    }
    case Phase::Download:
      return download(core);
    case Phase::Start: {
      const std::string n = std::to_string(start_->channel);
      core.input().set_text("textBox_LUT" + n + "_TableToExe", std::to_string(start_->table_id));
      if (start_->repetitions)
        core.input().set_text("textBox_LUT" + n + "_NrOfRep", std::to_string(*start_->repetitions));
      core.input().click("button_LUT" + n + "_Start");
      say("starting table " + std::to_string(start_->table_id) + " on " + channel_name(start_->channel));
      record_.results.push_back({"started_channel", json_number(std::int64_t{start_->channel})});
      record_.results.push_back({"started_table_id", json_number(std::int64_t{start_->table_id})});
      phase_ = Phase::Started;
      return std::nullopt;
    }
    case Phase::Started:
      return started(core);
  }
  return std::nullopt;
}

std::optional<int> LutDownloadJob::download(ServiceCore& core) {
  FormModel& form = core.form();
  const std::string& info = form.label("label_LUT_Download_Info").text();
  const std::string report =
      std::to_string(form.progress_bar("progressBar_LUT_Download").value()) + "% " + info;
  if (report != last_report_) {
    say(report);
    last_report_ = report;
  }
  const bool idle = !core.cycle().flags.gbButton_LUT_Download &&
                    core.lookup_tables().download_state() == LookupTableDownload::DownloadState::Idle;
  if (!idle && !core.link().gbServiceComOK) {
    say("error: the link to the device was lost");
    return kJobFailed;
  }
  if (!idle) return std::nullopt;
  if (info != kLutDownloadSuccessful) {
    say("error: " + info);
    return kJobFailed;
  }
  if (!start_) return kJobSucceeded;
  phase_ = Phase::Start;
  return std::nullopt;
}

std::optional<int> LutDownloadJob::started(ServiceCore& core) {
  const int ch = start_->channel;
  const bool pending =
      ch == 1 ? core.cycle().flags.gbButton_LUT1_Start : core.cycle().flags.gbButton_LUT2_Start;
  if (!core.link().gbServiceComOK) {
    say("error: the link to the device was lost");
    return kJobFailed;
  }
  if (pending) return std::nullopt;
  LookupTableDownload& lut = core.lookup_tables();
  // The pass that took the request read the status before it wrote the start.
  if (status_reads_at_start_ < 0) status_reads_at_start_ = lut.channel_status_reads(ch);
  if (lut.channel_status_reads(ch) <= status_reads_at_start_) return std::nullopt;
  const std::string n = std::to_string(ch);
  say(channel_name(ch) + " " + core.form().label("label_LUT" + n + "_Status").text());
  const std::optional<std::int32_t> status = lut.channel_status_value(ch);
  // Executing, or already through a short table and ready again.
  constexpr std::int32_t kReady = 3, kExecuting = 4;
  return status && (*status == kExecuting || *status == kReady) ? kJobSucceeded : kJobFailed;
}

std::optional<int> LutDownloadJob::cancel_step(ServiceCore& core) {
  if (phase_ != Phase::Started) {
    if (phase_ == Phase::Download) return cancelled("the download was not finished; run it again");
    return cancelled({});
  }
  const int ch = start_->channel;
  RequestFlags& flags = core.cycle().flags;
  bool& start_pending = ch == 1 ? flags.gbButton_LUT1_Start : flags.gbButton_LUT2_Start;
  const bool& cancel_pending = ch == 1 ? flags.gbButton_LUT1_Cancel : flags.gbButton_LUT2_Cancel;
  if (!cancel_clicked_) {
    // A start not yet sent is simply not sent.
    if (start_pending) {
      start_pending = false;
      return cancelled("the table was not started");
    }
    core.input().click("button_LUT" + std::to_string(ch) + "_Cancel");
    cancel_clicked_ = true;
  }
  if (cancel_pending || !core.link().gbServiceComOK) return std::nullopt;
  return cancelled("the table's cancel was sent to " + channel_name(ch));
}

// --- auto-tuning ------------------------------------------------------------------------

AutoTuneJob::AutoTuneJob(int channel, int model, bool copy)
    : HeadlessJob("auto-tune", "auto-tune"), channel_(channel), model_(model), copy_(copy) {
  record_.summary_detail = "auto-tune " + channel_name(channel);
  record_.results.push_back({"channel", json_number(std::int64_t{channel})});
  record_.results.push_back({"model", json_string(model == 1 ? "slow" : "fast")});
}

std::optional<int> AutoTuneJob::step(ServiceCore& core) {
  RequestFlags& flags = core.cycle().flags;
  if (phase_ != Phase::Connect && !connected(core)) return link_down(core);
  link_down_since_ms_.reset();
  switch (phase_) {
    case Phase::Connect: {
      bool now = false;
      if (const auto code = wait_for_connection(core, now)) return code;
      if (!now) return std::nullopt;
      print_hints(core);
      core.input().select("comboBox_AutoTune_TEC_Instance", channel_ - 1);
      core.input().select("comboBox_AutoTune_ThermalModelSpeed", model_);
      core.input().click("button_AutoTune_Tuning_Start");
      say("starting on " + channel_name(channel_) + " with the " + (model_ == 1 ? "slow" : "fast") +
          " model");
      phase_ = Phase::Start;
      return std::nullopt;
    }
    case Phase::Start:
      if (flags.gbButton_ATune_Start) return std::nullopt;
      passes_at_start_ = passes_seen_ = core.auto_tuning().complete_passes();
      phase_ = Phase::Running;
      return std::nullopt;
    case Phase::Running:
      return running(core);
    case Phase::Copy:
      if (flags.gbButton_ATune_CopyValues) return std::nullopt;
      if (core.auto_tuning().copies() == copies_before_) {
        say("error: the recommended values were not copied");
        return kJobFailed;
      }
      phase_ = Phase::Write;
      return std::nullopt;
    case Phase::Write:
      if (flags.gbButton_WriteConfig_Clicked) return std::nullopt;
      say("recommended values written to " + channel_name(channel_));
      return kJobSucceeded;
  }
  return std::nullopt;
}

std::optional<int> AutoTuneJob::running(ServiceCore& core) {
  AutoTuning& tuning = core.auto_tuning();
  if (tuning.complete_passes() == passes_seen_) return std::nullopt;
  passes_seen_ = tuning.complete_passes();

  const std::int32_t status = tuning.TuningStatusOld();
  const std::string& text = core.form().label("label_AutoTune_Status").text();
  if (text != last_status_) {
    say("status: " + text);
    last_status_ = text;
  }
  const int decade = core.form().progress_bar("progressBar_AutoTune").value() / kProgressReportStep;
  if (decade != last_progress_decade_) {
    say("progress: " + std::to_string(decade * kProgressReportStep) + "%");
    last_progress_decade_ = decade;
  }

  if (tune_run_active(status)) {
    seen_active_ = true;
    return std::nullopt;
  }
  if (status == tune_status::kError) {
    say("error: " + text + " " + error_words(core));
    record_last_pass(core);
    return kJobFailed;
  }
  // Success or idle before the run was seen active is what an earlier run left.
  if (!seen_active_) {
    if (passes_seen_ - passes_at_start_ < kPassesToStart) return std::nullopt;
    say("error: the device did not start a tuning run");
    return kJobFailed;
  }
  if (status == tune_status::kSuccess) {
    // A pass reads the results before the status: the pass that first sees
    // the success may hold results from just before the device set them.
    if (!success_seen_) {
      success_seen_ = true;
      return std::nullopt;
    }
    print_results(core);
    if (!copy_) return kJobSucceeded;
    copies_before_ = tuning.copies();
    core.input().click("button_AutoTune_Copy");
    phase_ = Phase::Copy;
    return std::nullopt;
  }
  if (status == tune_status::kIdle) {
    say("error: the tuning run was cancelled");
    return kJobFailed;
  }
  return std::nullopt;
}

std::optional<int> AutoTuneJob::link_down(ServiceCore& core) {
  // A failed read has dropped the link; it is found again and the next pass
  // reads anew. Until then nothing is shown, copied or written.
  const std::int64_t now = core.clock().now_ms();
  if (!link_down_since_ms_) {
    link_down_since_ms_ = now;
    say("the link to the device was lost; waiting for it");
  }
  if (now - *link_down_since_ms_ <= kTuneLinkDownLimitMs) return std::nullopt;
  say("error: the link to the device was lost for more than " + std::to_string(kTuneLinkDownLimitMs / 1000) +
      " s");
  return kJobFailed;
}

void AutoTuneJob::print_hints(ServiceCore& core) {
  const std::string_view hint = core.auto_tuning().hint(static_cast<std::uint32_t>(channel_));
  if (!hint.empty()) say("hint: " + std::string(hint));
}

std::string AutoTuneJob::error_words(ServiceCore& core) {
  // Read now: the Monitor page's refresh may not have caught the error yet.
  std::int32_t number = 0;
  if (core.parameter_commands().PAR_Get(kErrorNumber, 1, number)) {
    const std::string& shown = core.form().label("label_CurrentErrorNumber").text();
    return "(error number " + shown + ")";
  }
  std::string text(GetErrorText(number));
  for (char& c : text)
    if (c == '\n') c = ' ';
  record_.results.push_back({"error_number", json_number(std::int64_t{number})});
  return "(error number " + std::to_string(number) + ": " + text + ")";
}

void AutoTuneJob::print_results(ServiceCore& core) {
  for (const ResultCaption& r : kResultCaptions)
    if (r.label != nullptr) say(std::string("result: ") + r.caption + " = " + core.form().label(r.label).text());
  record_last_pass(core);
}

void AutoTuneJob::record_last_pass(ServiceCore& core) {
  // The values themselves, as the device sent them in that pass.
  for (const auto& [value, number] : core.auto_tuning().last_pass())
    for (const ResultCaption& r : kResultCaptions)
      if (r.value == value) record_.results.push_back({r.key, json_number(double{number})});
}

std::optional<int> AutoTuneJob::cancel_step(ServiceCore& core) {
  RequestFlags& flags = core.cycle().flags;
  if (phase_ == Phase::Connect) return cancelled({});
  if (phase_ == Phase::Start && flags.gbButton_ATune_Start) {
    flags.gbButton_ATune_Start = false;
    return cancelled("the tuning was not started");
  }
  if (!cancel_clicked_) {
    core.input().click("button_AutoTune_Tuning_Stop");
    cancel_clicked_ = true;
  }
  // The pass after a good read of every value writes the cancel.
  if (flags.gbButton_ATune_Stop || !core.link().gbServiceComOK) return std::nullopt;
  return cancelled("the tuning cancel was sent to " + channel_name(channel_));
}

}  // namespace qrm
