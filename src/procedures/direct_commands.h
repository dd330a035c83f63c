#pragma once
// The direct command page: reads and writes any device value by its number and
// instance, reads a value's limits and resets the device, all on the control
// channel, and shows what it read as lines of the query result list. The
// buttons only set request flags; ControlEvents carries the requests out on
// the next service-cycle tick while the service link is up (also with service
// communication disabled, which is when this page is most needed).
//
// The page's send button of the single-setting download shares the pass, so
// that its request runs in the same fixed order as the others.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "files/settings_dump.h"
#include "params/limits_store.h"
#include "params/parameter_commands.h"

namespace qrm {

inline constexpr std::string_view kDefaultParameterId = "1000";
inline constexpr std::string_view kDefaultParameterInstance = "1";
inline constexpr std::string_view kDefaultParameterValue = "0";

// The list lines, as C's printf would write them ("Float: %E, Int: %d",
// "Float: %E, %E", "Int: %d, %d"), independent of the process locale.
std::string read_parameter_line(std::uint32_t raw);
std::string read_limit_line(const sParLimits& limits);
// The device's error reply to a direct command, as the debug output words it.
std::string error_reply_line(std::uint8_t code);

class DirectCommands {
 public:
  DirectCommands(FormModel& form, RequestFlags& flags, ParameterCommands& par, SettingsDump& dump);

  // One pass over the requests in their fixed order. A failed command ends the
  // pass; the requests not yet looked at stay set for a later pass.
  void ControlEvents();

  // Each returns true after a failed transaction (CommError has then dropped
  // the link), false otherwise, also when the fields held nothing to send or
  // the device answered with an error reply (shown in the list).
  bool Control_ReadParameter();
  bool Control_SetAsFloatParameter();
  bool Control_SetAsintParameter();
  bool Control_SendReset();
  bool Control_ReadLimit();

 private:
  // The single-setting download reports its own failures.
  bool send_single_setting();
  // The value number and instance typed in, or nothing when either field does
  // not hold one.
  struct Address {
    std::uint16_t number;
    std::uint8_t instance;
  };
  std::optional<Address> typed_address() const;
  // Whether a transaction's failure is a lost link; an error reply is shown
  // in the list instead.
  bool failed(bool transaction_failed);
  bool set_value(std::uint16_t number, std::uint8_t instance, std::uint32_t raw);

  struct Step {
    bool RequestFlags::*flag;
    bool (DirectCommands::*command)();
  };
  static const Step kSteps[];

  RequestFlags& flags_;
  ParameterCommands& par_;
  Transactions& tx_;
  SettingsDump& dump_;
  Control& textBox_PramID_;
  Control& textBox_ParInst_;
  Control& textBox_ParValue_;
  Control& listBox_QueryResult_;
};

}  // namespace qrm
