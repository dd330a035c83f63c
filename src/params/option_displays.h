#pragma once
// Small pieces around the walk: the serial-number guard that decides whether
// an import may overwrite a device's own measurement calibration, the GPIO
// input-state display, and the two one-shot requests ("Start (1)" for the ADS
// self-check, "Reset (1)" for the sink measurement filter). The last three run
// as the closing steps of every completed walk, so a request is served at the
// latest on the next tick.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "params/parameter_commands.h"

namespace qrm {

inline constexpr std::uint16_t kAdsSelfTestValueNumber = 6051;
inline constexpr std::uint32_t kSinkFilterResetParameter = 0x010100E2;
inline constexpr int kGpioPins = 8;

class OptionDisplays {
 public:
  OptionDisplays(FormModel& form, RequestFlags& flags, ParameterCommands& par);

  // Reads a key of the configuration file in use (the files subsystem
  // supplies it). Empty: the guard never finds the numbers equal.
  std::function<std::string(std::string_view group, std::string_view key, std::string_view def)> ReadIniFile;

  // True only when the file's serial number and the connected device's are
  // both integers and equal; every conversion problem counts as not equal.
  bool IsSerialNumberEqual();

  void ServiceCom_UpdatePbcResxPins();
  void ChekAdsSelfTestTriggerButtons();
  void ChekSinkFilterResetButton();

 private:
  RequestFlags& flags_;
  ParameterCommands& par_;
  Control& labelM_PAR_VER_HW_SERNR_;
  Control& label_PAR_PBC_RES_InputState_;
  Control* pin_labels_[kGpioPins] = {};
};

}  // namespace qrm
