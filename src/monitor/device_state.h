#pragma once
// The state displays a user reads first: the device-state indicator of the
// status strip, the per-channel readouts of object temperature, current and
// voltage (the temperature readout coloured by the stability indicator), the
// sensor-type captions and the computed output power of each channel.

#include <cstdint>

#include "form/form_model.h"
#include "link/link_state.h"
#include "params/parameter_commands.h"

namespace qrm {

// The state the tool takes when there is no link.
inline constexpr std::int32_t kDeviceStateNoLink = 255;
// Per channel: 0 not stable, 1 stabilising, 2 stable.
inline constexpr std::uint32_t kStabilityStateParameter = 0x01020084;

namespace colors {
inline constexpr Color kSkyBlue{135, 206, 235};
inline constexpr Color kGrey{128, 128, 128};
}  // namespace colors

struct DeviceStateLook {
  const char* text;
  Color back;
};
// What the indicator shows for a state reported by the device.
DeviceStateLook device_state_look(std::int32_t state);

class DeviceState {
 public:
  DeviceState(FormModel& form, LinkState& link, ParameterCommands& par);

  void SetStateInfo();
  void CalculateMonitorCHxActualOutputPower();
  void ServiceSpecialFunctions();
  // The state the indicator shows now: the device's last answer, or
  // kDeviceStateNoLink.
  std::int32_t state() const { return state_; }

 private:
  struct Channel {
    Control& act_current;         // label_PAR_TECx_Act_I
    Control& act_voltage;         // label_PAR_TECx_Act_U
    Control& power;               // label_MonitorCHxActualOutputPower
    Control& object_temperature;  // label_PAR_OBJx_TEMPERATURE
    Control& sensor_type;         // label_PAR_TOBJ_SENS_TYPEx
    Control& object_sensor_caption;
    Control& sink_sensor_caption;
    Control& bar_object_temp;
    Control& bar_current;
    Control& bar_voltage;
  };
  static Channel bind_channel(FormModel& form, int channel);

  LinkState& link_;
  ParameterCommands& par_;
  Control& label_DriverStatus_;
  Channel channels_[2];
  std::int32_t state_ = kDeviceStateNoLink;
};

}  // namespace qrm
