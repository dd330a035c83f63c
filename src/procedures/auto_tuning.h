#pragma once
// The page "Auto Tuning": the device tunes the PID values of a channel's
// object-temperature controller by itself; the tool starts and cancels a run,
// mirrors its status, progress and results every tick, hints at missing
// preconditions, reads the configuration again when a run ends, and copies
// the recommended values into the channel's editors and writes them.
//
// Only values the device actually sent are shown or copied: a pass whose
// read fails has dropped the link and ends there, leaving every label as the
// last good pass left it, and a copy takes place only when every value it
// copies was read in that same pass.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "params/parameter_commands.h"

namespace qrm {

// Device values of the tuning run (instance = channel).
namespace tune_value {
inline constexpr std::uint16_t kStart = 51000;
inline constexpr std::uint16_t kCancel = 51001;
inline constexpr std::uint16_t kModelSpeed = 51002;
inline constexpr std::uint16_t k2a = 51010;
inline constexpr std::uint16_t k2d = 51011;
inline constexpr std::uint16_t kKu = 51012;
inline constexpr std::uint16_t kTu = 51013;
inline constexpr std::uint16_t kKp = 51014;
inline constexpr std::uint16_t kTi = 51015;
inline constexpr std::uint16_t kTd = 51016;
inline constexpr std::uint16_t kRamp = 51017;
inline constexpr std::uint16_t kProximity = 51018;
inline constexpr std::uint16_t kStatus = 51020;
inline constexpr std::uint16_t kProgress = 51021;
inline constexpr std::uint16_t kSlowKp = 51022;
inline constexpr std::uint16_t kSlowTi = 51023;
inline constexpr std::uint16_t kDamping = 51024;
}  // namespace tune_value

namespace tune_status {
inline constexpr std::int32_t kIdle = 0;
inline constexpr std::int32_t kRamping = 1;
inline constexpr std::int32_t kPreparing = 2;
inline constexpr std::int32_t kAcquiring = 3;
inline constexpr std::int32_t kSuccess = 4;
inline constexpr std::int32_t kError = 10;
}  // namespace tune_status

inline constexpr std::string_view kTuneTitle = "Auto Tuning";
inline constexpr std::string_view kTuneSuccessText = "Success. Tuning Complete!";

// The status text for a status, nothing for a status outside the table.
std::optional<std::string_view> tune_status_text(std::int32_t status);
bool tune_run_active(std::int32_t status);
bool tune_run_ended(std::int32_t status);
// The progress bar's value for the device's progress in percent: truncated
// toward zero into 0 to 100; a value that is not a number shows 0.
int tune_progress_value(float percent);

class AutoTuning {
 public:
  // WriteConfig_Click does what a click on "Write Config" does (the rack
  // guard, then the write request).
  AutoTuning(FormModel& form, RequestFlags& flags, ParameterCommands& par,
             std::function<void()> WriteConfig_Click);

  // One pass of the page logic; runs on every tick of normal service mode.
  void AutoTune_Run();

  // The value commands; each returns true after a failure (CommError has
  // then dropped the link) and leaves `value` untouched.
  bool AutoTune_ReadInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t& value);
  bool AutoTune_ReadFloat(std::uint16_t ParamId, std::uint32_t ParamInst, float& value);
  bool AutoTune_WriteInt(std::uint16_t ParamId, std::uint32_t ParamInst, std::int32_t Value);

  // The status read on the previous pass, -1 before the first.
  std::int32_t TuningStatusOld() const { return TuningStatusOld_; }
  // Passes that read every value (the command-line run counts on it).
  int complete_passes() const { return complete_passes_; }
  // Copies carried out (values put into the editors and Write Config clicked).
  int copies() const { return copies_; }
  // What the page hints at for a channel (empty: nothing missing).
  std::string_view hint(std::uint32_t inst) const;
  // Every value of the last pass that read them all, by value number, in
  // the order read; values of a pass that failed part way never get here.
  const std::vector<std::pair<std::uint16_t, float>>& last_pass() const { return last_pass_; }

 private:
  struct Result {
    std::uint16_t value;
    Control& label;
    int decimals;
    std::string_view unit;
  };
  // The controls of one channel the page looks at and copies into.
  struct Channel {
    Control& label_PAR_TEC_EN;
    Control& label_PAR_TEC_MODE;
    Control& textBox_REGUL_KP;
    Control& textBox_REGUL_TI;
    Control& textBox_REGUL_TD;
    Control& textBox_NOM_RAMP_S2;
    Control& textBox_NOM_RAMP_T;
    Control& textBox_REGUL_D_PT1;
  };
  static Channel make_channel(FormModel& form, int inst);
  std::uint32_t instance() const;
  Channel& channel(std::uint32_t inst) { return inst == 2 ? channels_[1] : channels_[0]; }
  const Channel& channel(std::uint32_t inst) const { return inst == 2 ? channels_[1] : channels_[0]; }
  void show_hint(std::uint32_t inst);
  // Reads and shows progress, results and status; false when a read failed.
  bool read_and_show(std::uint32_t inst, std::int32_t& status);
  void copy_values(std::uint32_t inst, std::int32_t status);

  FormModel& form_;
  RequestFlags& flags_;
  ParameterCommands& par_;
  std::function<void()> WriteConfig_Click_;
  Control& comboBox_AutoTune_TEC_Instance_;
  Control& comboBox_AutoTune_ThermalModelSpeed_;
  Control& label_AutoTune_Status_;
  Control& progressBar_AutoTune_;
  Control& label_ATune_Hint_;
  Control& checkBox_AutoTuning_UseSlowPI_Values_;
  Control& checkBox_AutoTune_UseRamp_;
  Control& checkBox_AutoTuning_DPartDampingValue_;
  std::vector<Result> results_;
  std::array<Channel, 2> channels_;
  std::int32_t TuningStatusOld_ = -1;
  int complete_passes_ = 0;
  int copies_ = 0;
  std::vector<std::pair<std::uint16_t, float>> last_pass_;
  std::vector<std::pair<std::uint16_t, float>> this_pass_;
};

}  // namespace qrm
