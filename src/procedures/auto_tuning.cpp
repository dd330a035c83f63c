/*
 * Runs one polling pass per tick over the tuning values of the selected channel. AutoTune_Run
 * reads progress, results and status first and acts on the start, stop and copy requests only if
 * every read succeeded, so the copy step judges a status from the same pass. A change from a
 * running to an ended status requests a fresh configuration read. Copying reads the recommended
 * values from the device once more, fills the channel's editors and then triggers the
 * configuration write. The value helpers return true on failure, while read_and_show returns true
 * on success.
 */
#include "procedures/auto_tuning.h"

#include <cmath>
#include <vector>

#include "platform/number_format.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr int kProgressMin = 0;
constexpr int kProgressMax = 100;

struct StatusText {
  std::int32_t status;
  std::string_view text;
};
constexpr StatusText kStatusTexts[] = {
    {tune_status::kIdle, "Idle. Press Start to Tune!"},
    {tune_status::kRamping, "Ramping to Target Temperature..."},
    {tune_status::kPreparing, "Preparing for Acquisition..."},
    {tune_status::kAcquiring, "Acquiring Data..."},
    {tune_status::kSuccess, kTuneSuccessText},
    {tune_status::kError, "Error. Check Error Number!"},
};

struct ResultRow {
  std::uint16_t value;
  std::string_view label;
  int decimals;
  std::string_view unit;
};
// In the order they are read and shown.
constexpr ResultRow kResultRows[] = {
    {tune_value::k2a, "label_AutoTune_2a", 3, " °C"},
    {tune_value::k2d, "label_AutoTune_2d", 1, " %"},
    {tune_value::kKu, "label_AutoTune_Ku", 1, " %/°C"},
    {tune_value::kTu, "label_AutoTune_Tu", 1, " s"},
    {tune_value::kKp, "label_AutoTune_Kp", 3, " %/°C"},
    {tune_value::kTi, "label_AutoTune_Ti", 3, " s"},
    {tune_value::kTd, "label_AutoTune_Td", 3, " s"},
    {tune_value::kSlowKp, "label_AutoTune_SlowKp", 3, " %/°C"},
    {tune_value::kSlowTi, "label_AutoTune_SlowTi", 1, " s"},
    {tune_value::kRamp, "label_AutoTune_RampMaxSpeed", 3, " °C/s"},
    {tune_value::kProximity, "label_AutoTune_RampProxWidth", 1, " °C"},
    {tune_value::kDamping, "label_AutoTuning_DPartDampingValue", 3, ""},
};

constexpr std::string_view kStaticOff = "Static OFF";
constexpr std::string_view kTemperatureController = "Temperature Controller";
constexpr std::string_view kHintStaticOn = "Please set 'Output Enable' to 'Static ON'";
constexpr std::string_view kHintController =
    "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'";
constexpr std::string_view kNotApplicable = "N/A";

// A copied value and the editor it goes into; no value: the fixed text "0".
struct CopyTarget {
  std::optional<std::uint16_t> value;
  Control* field;
};

}  // namespace

// Searches the table because the status numbers have a gap: 4 is followed by 10, and 5 gives
// nothing.
std::optional<std::string_view> tune_status_text(std::int32_t status) {
  for (const StatusText& s : kStatusTexts)
    if (s.status == status) return s.text;
  return std::nullopt;
}

bool tune_run_active(std::int32_t status) {
  return status == tune_status::kRamping || status == tune_status::kPreparing ||
         status == tune_status::kAcquiring;
}

// Idle counts as ended, so a run that falls back from 3 to 0 is noticed like one that reaches 4 or
// 10. This is not the negation of tune_run_active: -1 and numbers outside the table are neither.
bool tune_run_ended(std::int32_t status) {
  return status == tune_status::kIdle || status == tune_status::kSuccess || status == tune_status::kError;
}

int tune_progress_value(float percent) {
  // Tested first because ordered comparisons with NaN are false: it would slip past both limits
  // and reach the cast, which is undefined for NaN.
  if (std::isnan(percent)) return kProgressMin;
  // Both limits come before the cast because converting a float that int cannot hold is undefined.
  // 130 gives 100, -5 gives 0 and 99.9 is truncated to 99, so a full bar means at least 100
  // percent.
  if (percent >= static_cast<float>(kProgressMax)) return kProgressMax;
  if (percent <= static_cast<float>(kProgressMin)) return kProgressMin;
  return static_cast<int>(std::trunc(percent));
}

AutoTuning::AutoTuning(FormModel& form, RequestFlags& flags, ParameterCommands& par,
                       std::function<void()> WriteConfig_Click)
    : form_(form),
      flags_(flags),
      par_(par),
      WriteConfig_Click_(std::move(WriteConfig_Click)),
      comboBox_AutoTune_TEC_Instance_(form.combo_box("comboBox_AutoTune_TEC_Instance")),
      comboBox_AutoTune_ThermalModelSpeed_(form.combo_box("comboBox_AutoTune_ThermalModelSpeed")),
      label_AutoTune_Status_(form.label("label_AutoTune_Status")),
      progressBar_AutoTune_(form.progress_bar("progressBar_AutoTune")),
      label_ATune_Hint_(form.label("label_ATune_Hint")),
      checkBox_AutoTuning_UseSlowPI_Values_(form.check_box("checkBox_AutoTuning_UseSlowPI_Values")),
      checkBox_AutoTune_UseRamp_(form.check_box("checkBox_AutoTune_UseRamp")),
      checkBox_AutoTuning_DPartDampingValue_(form.check_box("checkBox_AutoTuning_DPartDampingValue")),
      channels_{make_channel(form, 1), make_channel(form, 2)} {
  comboBox_AutoTune_TEC_Instance_.set_items({"CH 1", "CH 2"});
  comboBox_AutoTune_TEC_Instance_.set_selected(0);
  comboBox_AutoTune_ThermalModelSpeed_.set_items({"Fast Model", "Slow Model"});
  comboBox_AutoTune_ThermalModelSpeed_.set_selected(0);
  label_AutoTune_Status_.set_text(kNotApplicable);
  progressBar_AutoTune_.set_maximum(kProgressMax);
  checkBox_AutoTuning_UseSlowPI_Values_.set_checked(false);
  checkBox_AutoTune_UseRamp_.set_checked(true);
  checkBox_AutoTuning_DPartDampingValue_.set_checked(true);
  results_.reserve(std::size(kResultRows));
  for (const ResultRow& row : kResultRows) {
    Control& label = form.label(row.label);
    label.set_text(kNotApplicable);
    results_.push_back(Result{row.value, label, row.decimals, row.unit});
  }
}

// Builds the control names from the channel number: 1 gives label_PAR_TEC_EN1, label_PAR_TEC1_MODE
// and textBox_PAR_TEMP1_REGUL_KP. The initialisers must stay in the order of Channel's members;
// all have the same type, so a swap would still compile.
AutoTuning::Channel AutoTuning::make_channel(FormModel& form, int inst) {
  const std::string n = std::to_string(inst);
  const std::string temp = "textBox_PAR_TEMP" + n + "_";
  return Channel{form.label("label_PAR_TEC_EN" + n), form.label("label_PAR_TEC" + n + "_MODE"),
                 form.text_box(temp + "REGUL_KP"),   form.text_box(temp + "REGUL_TI"),
                 form.text_box(temp + "REGUL_TD"),   form.text_box(temp + "NOM_RAMP_S2"),
                 form.text_box(temp + "NOM_RAMP_T"), form.text_box(temp + "REGUL_D_PT1")};
}

bool AutoTuning::AutoTune_ReadInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t& value) {
  std::uint32_t raw = 0;
  if (par_.VAL_Get(kServiceChannel, ParamId, ParamInst, raw)) return true;
  // The word is reinterpreted, so 0xFFFFFFFF arrives as -1.
  value = static_cast<std::int32_t>(raw);
  return false;
}

bool AutoTuning::AutoTune_ReadFloat(std::uint16_t ParamId, std::uint32_t ParamInst, float& value) {
  std::uint32_t raw = 0;
  if (par_.VAL_Get(kServiceChannel, ParamId, ParamInst, raw)) return true;
  value = float_from_bits(raw);
  return false;
}

bool AutoTuning::AutoTune_WriteInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t Value) {
  return par_.VAL_Set(kServiceChannel, ParamId, ParamInst, static_cast<std::uint32_t>(Value));
}

std::uint32_t AutoTuning::instance() const {
  // List index 1 is channel 2; any other selection falls back to channel 1.
  return comboBox_AutoTune_TEC_Instance_.selected() == 1 ? 2u : 1u;
}

std::string_view AutoTuning::hint(std::uint32_t inst) const {
  const Channel& ch = channel(inst);
  std::string_view text;
  if (ch.label_PAR_TEC_EN.text() == kStaticOff) text = kHintStaticOn;
  // Comes last so that it overrides the hint above: with both settings wrong the page names the
  // controller first, and the Static ON hint shows once that is corrected.
  if (ch.label_PAR_TEC_MODE.text() != kTemperatureController) text = kHintController;
  return text;
}

void AutoTuning::show_hint(std::uint32_t inst) { label_ATune_Hint_.set_text(hint(inst)); }

bool AutoTuning::read_and_show(std::uint32_t inst, std::int32_t& status) {
  const NumberFormat format = current_number_format();
  float progress = 0;
  // Drops what a pass that failed part way, or the swap below, left behind.
  this_pass_.clear();
  if (AutoTune_ReadFloat(tune_value::kProgress, inst, progress)) return false;
  this_pass_.emplace_back(tune_value::kProgress, progress);
  progressBar_AutoTune_.set_value(tune_progress_value(progress));
  for (Result& r : results_) {
    float value = 0;
    if (AutoTune_ReadFloat(r.value, inst, value)) return false;
    this_pass_.emplace_back(r.value, value);
    r.label.set_text(format.format_fixed(value, r.decimals) + std::string(r.unit));
  }
  if (AutoTune_ReadInt(tune_value::kStatus, inst, status)) return false;
  // Reached only when every read succeeded, which keeps last_pass_ whole. The swap exchanges the
  // buffers without copying.
  last_pass_.swap(this_pass_);
  if (const auto text = tune_status_text(status)) label_AutoTune_Status_.set_text(*text);
  return true;
}

void AutoTuning::AutoTune_Run() {
  const std::uint32_t inst = instance();
  show_hint(inst);

  // A failed read has dropped the link: the pass ends, requests stay pending
  // for the pass after the reconnection.
  std::int32_t status = 0;
  if (!read_and_show(inst, status)) return;
  ++complete_passes_;
  // Compares with the previous complete pass: 3 then 4 requests the read once, and a further 4
  // does not, as the old status is then 4 too. The initial -1 is not active, so a first pass that
  // finds 4 requests nothing.
  if (tune_run_active(TuningStatusOld_) && tune_run_ended(status)) flags_.gbButton_ReadConfig_Clicked = true;
  TuningStatusOld_ = status;

  if (flags_.gbButton_ATune_Start) {
    // Cleared before the writes, so a failed start is not repeated after the reconnection, while
    // stop and copy requests behind it stay pending.
    flags_.gbButton_ATune_Start = false;
    const int speed = comboBox_AutoTune_ThermalModelSpeed_.selected() == 1 ? 1 : 0;
    // The model speed goes first so that it is in place when the run starts; if this write fails,
    // no start is sent.
    if (AutoTune_WriteInt(tune_value::kModelSpeed, inst, speed)) return;
    if (AutoTune_WriteInt(tune_value::kStart, inst, 1)) return;
  }
  // Follows start, so when both are pending in one pass the run is started and then cancelled.
  if (flags_.gbButton_ATune_Stop) {
    flags_.gbButton_ATune_Stop = false;
    if (AutoTune_WriteInt(tune_value::kCancel, inst, 1)) return;
  }
  if (flags_.gbButton_ATune_CopyValues) {
    flags_.gbButton_ATune_CopyValues = false;
    copy_values(inst, status);
  }
}

void AutoTuning::copy_values(std::uint32_t inst, std::int32_t status) {
  if (status != tune_status::kSuccess) {
    const std::string question = "The Auto Tuning has not completed successfully (Status: \"" +
                                 label_AutoTune_Status_.text() +
                                 "\").\nDo you want to write its values to the TEC anyway?";
    if (form_.message_box(std::string(kTuneTitle), question, MessageIcon::Question, MessageButtons::YesNo) !=
        MessageAnswer::Yes)
      return;
  }

  Channel& ch = channel(inst);
  std::vector<CopyTarget> targets;
  // Both branches fill the same three editors. The slow set has no value for the third, which
  // therefore gets the fixed 0 instead of keeping an older number.
  if (checkBox_AutoTuning_UseSlowPI_Values_.checked()) {
    targets = {{tune_value::kSlowKp, &ch.textBox_REGUL_KP},
               {tune_value::kSlowTi, &ch.textBox_REGUL_TI},
               {std::nullopt, &ch.textBox_REGUL_TD}};
  } else {
    targets = {{tune_value::kKp, &ch.textBox_REGUL_KP},
               {tune_value::kTi, &ch.textBox_REGUL_TI},
               {tune_value::kTd, &ch.textBox_REGUL_TD}};
  }
  if (checkBox_AutoTune_UseRamp_.checked()) {
    targets.push_back({tune_value::kRamp, &ch.textBox_NOM_RAMP_S2});
    targets.push_back({tune_value::kProximity, &ch.textBox_NOM_RAMP_T});
  }
  if (checkBox_AutoTuning_DPartDampingValue_.checked())
    targets.push_back({tune_value::kDamping, &ch.textBox_REGUL_D_PT1});

  // Every value first, then the editors: a read that fails leaves all of
  // them as they were.
  const NumberFormat format = current_number_format();
  // Runs parallel to targets, index by index, so the branch for the fixed 0 must add an entry as
  // well.
  std::vector<std::string> texts;
  texts.reserve(targets.size());
  for (const CopyTarget& t : targets) {
    if (!t.value) {
      texts.emplace_back("0");
      continue;
    }
    float value = 0;
    if (AutoTune_ReadFloat(*t.value, inst, value)) return;
    texts.push_back(format.format_general(value));
  }
  for (std::size_t i = 0; i < targets.size(); ++i) targets[i].field->set_text(texts[i]);
  ++copies_;
  // Must come after the editors are filled, since it requests the write of what they hold.
  WriteConfig_Click_();
}

}  // namespace qrm
