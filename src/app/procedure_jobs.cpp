/*
 * Runs a lookup-table download and an auto-tuning as small state machines that press the same
 * controls a user would. The caller keeps calling step: an empty result means call again, a value
 * is the exit code. Each phase sets inputs or clicks, then later calls wait until the request flag
 * is down and fresh readings have come in. Counters noted at the start of a wait tell new readings
 * from ones left by earlier activity. Progress goes out through say when the text or the tens
 * digit changes, so repeated calls do not repeat a line.
 */
#include "app/procedure_jobs.h"

#include "app/service_core.h"

namespace qrm {

namespace {

// A run that never leaves the idle status was not started by the device.
constexpr int kPassesToStart = 20;
constexpr int kProgressReportStep = 10;

struct ResultCaption {
  const char* label;
  const char* caption;
};
constexpr ResultCaption kResultCaptions[] = {
    {"label_AutoTune_Kp", "Kp"},
    {"label_AutoTune_Ti", "Ti"},
    {"label_AutoTune_Td", "Td"},
    {"label_AutoTune_SlowKp", "Slow PI Kp"},
    {"label_AutoTune_SlowTi", "Slow PI Ti"},
    {"label_AutoTune_RampMaxSpeed", "Coarse Temp Ramp"},
    {"label_AutoTune_RampProxWidth", "Proximity Width"},
    {"label_AutoTuning_DPartDampingValue", "D Part Damping PT1"},
    {"label_AutoTune_2a", "2a"},
    {"label_AutoTune_2d", "2d"},
    {"label_AutoTune_Ku", "Ku"},
    {"label_AutoTune_Tu", "Tu"},
};

std::string channel_name(int channel) { return "CH" + std::to_string(channel); }

}  // namespace

// --- lookup-table download ------------------------------------------------------------

LutDownloadJob::LutDownloadJob(std::string path, std::optional<StartupOptions::LutStart> start)
    : HeadlessJob("lut"), path_(std::move(path)), start_(start) {}

// Leaves the phase at Connect, so step does not load the file a second time. If step is called
// first, its Load phase makes this call itself.
std::optional<int> LutDownloadJob::prepare(ServiceCore& core) {
  const LutLoadResult r = core.lookup_tables().LUT_OpenCSVFile(path_);
  if (!r.ok()) {
    say("error: " + r.info + (r.message.empty() ? std::string() : " " + r.message));
    return kJobFailed;
  }
  const LutTable& table = core.lookup_tables().table();
  say("loaded " + std::to_string(table.LUT_NrOfRecords) + " records (" + std::to_string(table.page_count()) +
      " pages) from " + path_);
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
      // Without a repetition count the text box keeps the value it already has.
      if (start_->repetitions)
        core.input().set_text("textBox_LUT" + n + "_NrOfRep", std::to_string(*start_->repetitions));
      core.input().click("button_LUT" + n + "_Start");
      say("starting table " + std::to_string(start_->table_id) + " on " + channel_name(start_->channel));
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
  // The request flag counts as busy too: while the click still waits to be taken up, the state
  // alone can read Idle and would end the job on an old info text.
  const bool idle = !core.cycle().flags.gbButton_LUT_Download &&
                    core.lookup_tables().download_state() == LookupTableDownload::DownloadState::Idle;
  // The link matters only while work is left. Once idle, the info text decides, even if the link
  // dropped just after the end.
  if (!idle && !core.link().gbServiceComOK) {
    say("error: the link to the device was lost");
    return kJobFailed;
  }
  if (!idle) return std::nullopt;
  // Success is recognised by the label's exact text, so whatever fills the label has to use this
  // same constant.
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
  // Checked before the pending flag, since a request that a dead link leaves pending would
  // otherwise keep the job waiting.
  if (!core.link().gbServiceComOK) {
    say("error: the link to the device was lost");
    return kJobFailed;
  }
  if (pending) return std::nullopt;
  LookupTableDownload& lut = core.lookup_tables();
  // The pass that took the request read the status before it wrote the start.
  if (status_reads_at_start_ < 0) status_reads_at_start_ = lut.channel_status_reads(ch);
  // The first call that gets here notes the count and so still waits: with 7 noted, 7 <= 7 returns
  // and the 8th read goes on to be judged.
  if (lut.channel_status_reads(ch) <= status_reads_at_start_) return std::nullopt;
  const std::string n = std::to_string(ch);
  say(channel_name(ch) + " " + core.form().label("label_LUT" + n + "_Status").text());
  const std::optional<std::int32_t> status = lut.channel_status_value(ch);
  // Executing, or already through a short table and ready again.
  constexpr std::int32_t kReady = 3, kExecuting = 4;
  // A status without a value fails the job, as does any value other than these two.
  return status && (*status == kExecuting || *status == kReady) ? kJobSucceeded : kJobFailed;
}

// --- auto-tuning ------------------------------------------------------------------------

AutoTuneJob::AutoTuneJob(int channel, int model, bool copy)
    : HeadlessJob("auto-tune"), channel_(channel), model_(model), copy_(copy) {}

std::optional<int> AutoTuneJob::step(ServiceCore& core) {
  RequestFlags& flags = core.cycle().flags;
  // Covers the later phases in one place. Several of them just wait for a flag to clear, and
  // without this test a lost link could hold them there.
  if (phase_ != Phase::Connect && !core.link().gbServiceComOK) {
    say("error: the link to the device was lost");
    return kJobFailed;
  }
  switch (phase_) {
    case Phase::Connect: {
      bool now = false;
      if (const auto code = wait_for_connection(core, now)) return code;
      if (!now) return std::nullopt;
      // Channels count from 1 and the list from 0, so channel 2 selects entry 1. Both selections
      // come before the click, so they are in place when the start is requested.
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
      // The baseline is taken once the start request is gone. Setting both counters makes running
      // wait for at least one further complete pass.
      passes_at_start_ = passes_seen_ = core.auto_tuning().complete_passes();
      phase_ = Phase::Running;
      return std::nullopt;
    case Phase::Running:
      return running(core);
    case Phase::Copy:
      if (flags.gbButton_ATune_CopyValues) return std::nullopt;
      // The flag clears whether or not values were copied; the copy count tells the two apart.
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
  // step can be called several times per pass. Returning here judges each reading once and makes
  // the start limit count passes, not calls.
  if (tuning.complete_passes() == passes_seen_) return std::nullopt;
  passes_seen_ = tuning.complete_passes();

  const std::int32_t status = tuning.TuningStatusOld();
  const std::string& text = core.form().label("label_AutoTune_Status").text();
  if (text != last_status_) {
    say("status: " + text);
    last_status_ = text;
  }
  // Integer division gives the tens: 37 reports 30%, 39 stays silent, 40 reports again. The
  // remembered value starts at -1, so 0% is reported too.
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
    say("error: " + text + " (error number " + core.form().label("label_CurrentErrorNumber").text() + ")");
    return kJobFailed;
  }
  // Success or idle before the run was seen active is what an earlier run left.
  if (!seen_active_) {
    // With a baseline of 100, passes 101 to 119 keep waiting and 120 gives up.
    if (passes_seen_ - passes_at_start_ < kPassesToStart) return std::nullopt;
    say("error: the device did not start a tuning run");
    return kJobFailed;
  }
  if (status == tune_status::kSuccess) {
    print_results(core);
    if (!copy_) return kJobSucceeded;
    // Noted before the click, so a copy made straight after it still shows as a change.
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

void AutoTuneJob::print_results(ServiceCore& core) {
  for (const ResultCaption& r : kResultCaptions)
    say(std::string("result: ") + r.caption + " = " + core.form().label(r.label).text());
}

}  // namespace qrm
