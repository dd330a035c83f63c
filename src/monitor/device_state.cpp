/*
 * Shows device state and per-channel readouts by writing texts and colours into form labels. The
 * constructor looks up the labels by name once and keeps references to them, so the form must
 * outlive this object. The state indicator and the stability colour come from device queries,
 * while power and the readout bars are built from texts other labels already show, so those labels
 * must be filled first. A channel sits in channels_ at its number minus one.
 */
#include "monitor/device_state.h"

#include <iterator>
#include <optional>
#include <string>

#include "platform/number_format.h"

namespace qrm {

namespace {

// The row position is the state number: 0 gives "Init" and 5 gives "Resetting...". Inserting or
// reordering rows would shift the look of the later states.
constexpr DeviceStateLook kStateLooks[] = {
    {"Init", colors::kSkyBlue}, {"Ready", colors::kOrange},      {"Run", colors::kLime},
    {"Error", colors::kRed},    {"Bootloader", colors::kYellow}, {"Resetting...", colors::kSkyBlue},
};
constexpr DeviceStateLook kNoLinkLook{"", colors::kGrey};
constexpr DeviceStateLook kUnknownLook{"Unknow", colors::kBlack};

constexpr std::string_view kNotAvailable = "NA";
constexpr int kPowerDecimals = 1;

// The pattern must contain a '#'; without one, find returns npos and replace throws
// std::out_of_range. Only the first '#' is replaced, so "label_PAR_TEC#_Act_I" with channel 2
// becomes "label_PAR_TEC2_Act_I".
std::string channel_name(std::string_view pattern, int channel) {
  std::string name(pattern);
  name.replace(name.find('#'), 1, std::to_string(channel));
  return name;
}

}  // namespace

DeviceStateLook device_state_look(std::int32_t state) {
  if (state == kDeviceStateNoLink) return kNoLinkLook;
  // The size is cast to signed so that both comparisons stay signed. With six rows, 5 is the last
  // state found here; -1 and 6 both fall through to the unknown look.
  if (state >= 0 && state < static_cast<std::int32_t>(std::size(kStateLooks))) {
    return kStateLooks[state];
  }
  return kUnknownLook;
}

DeviceState::Channel DeviceState::bind_channel(FormModel& form, int ch) {
  return Channel{
      form.label(channel_name("label_PAR_TEC#_Act_I", ch)),
      form.label(channel_name("label_PAR_TEC#_Act_U", ch)),
      form.label(channel_name("label_MonitorCH#ActualOutputPower", ch)),
      form.label(channel_name("label_PAR_OBJ#_TEMPERATURE", ch)),
      form.label(channel_name("label_PAR_TOBJ_SENS_TYPE#", ch)),
      form.label(channel_name("label_ObjectSensorType#", ch)),
      form.label(channel_name("label_SinkSensorType#", ch)),
      form.label(channel_name("label_Bar_ObjectTemp#", ch)),
      form.label(channel_name("label_Bar_ActCurrent#", ch)),
      form.label(channel_name("label_Bar_ActVoltage#", ch)),
  };
}

DeviceState::DeviceState(FormModel& form, LinkState& link, ParameterCommands& par)
    : link_(link),
      par_(par),
      label_DriverStatus_(form.label("label_DriverStatus")),
      channels_{bind_channel(form, 1), bind_channel(form, 2)} {
  // Grey agrees with the initial state_, which is the no-link value until SetStateInfo first
  // succeeds.
  label_DriverStatus_.set_back(kNoLinkLook.back);
  for (Channel& c : channels_) {
    c.power.set_text(kNotAvailable);
    c.object_sensor_caption.set_text("N/A");
    c.sink_sensor_caption.set_text("N/A");
    c.bar_object_temp.set_text("Object T");
    c.bar_current.set_text("Act Current");
    c.bar_voltage.set_text("Act Voltage");
  }
}

void DeviceState::SetStateInfo() {
  std::int32_t state = kDeviceStateNoLink;
  if (link_.gbServiceComOK || link_.gbBootloaderComOK) {
    // A failed query has already reported the lost link; keep what is shown.
    if (par_.GetDeviceStatus(state) != 0) return;
  }
  // With neither link up no query is made, so state still holds 255 here and the indicator goes
  // grey with no text.
  state_ = state;
  const DeviceStateLook look = device_state_look(state);
  label_DriverStatus_.set_text(look.text);
  label_DriverStatus_.set_back(look.back);
  label_DriverStatus_.set_tag(look.text);
}

void DeviceState::CalculateMonitorCHxActualOutputPower() {
  // Computed from the shown texts, so it is the product of the rounded values.
  const NumberFormat fmt = current_number_format();
  for (Channel& c : channels_) {
    const std::optional<double> current = fmt.parse_double(c.act_current.text());
    const std::optional<double> voltage = fmt.parse_double(c.act_voltage.text());
    // Both texts must parse as numbers. Currents and voltages shown as 1.5 and 2.0 give 3.0 with
    // one decimal; one unreadable text is enough to show "NA".
    if (current && voltage) {
      c.power.set_text(fmt.format_fixed(*current * *voltage, kPowerDecimals));
    } else {
      c.power.set_text(kNotAvailable);
    }
  }
}

void DeviceState::ServiceSpecialFunctions() {
  for (Channel& c : channels_) {
    c.object_sensor_caption.set_text(c.sensor_type.text());
    c.sink_sensor_caption.set_text("NTC");
  }
  for (Channel& c : channels_) {
    c.bar_object_temp.set_text(c.object_temperature.text() + " \u00B0C");
    c.bar_current.set_text(c.act_current.text() + " A");
    c.bar_voltage.set_text(c.act_voltage.text() + " V");
  }
  for (std::uint32_t ch = 1; ch <= 2; ++ch) {
    std::int32_t stability = 0;
    // A failed read has dropped the link; it counts as "not stable".
    if (par_.PAR_Get(kStabilityStateParameter, ch, stability)) stability = 0;
    // The device counts channels from 1 and the array from 0, hence the minus one.
    Control& readout = channels_[ch - 1].bar_object_temp;
    switch (stability) {
      case 0:
        readout.set_back(colors::kControl);
        break;
      case 1:
        readout.set_back(colors::kOrange);
        break;
      case 2:
        readout.set_back(colors::kLime);
        break;
      default:
        break;  // other values keep the colour
    }
  }
}

}  // namespace qrm
