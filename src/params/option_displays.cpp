/*
 * Compares the serial number in a configuration file with the one on a label, splits a GPIO state
 * word into per-pin texts, and turns request flags into device writes. The constructor looks up
 * the controls once, and the pin update reuses the stored pointers. Serial number and state word
 * are taken from label texts, not from a device read here, so those labels must be filled first.
 */
#include "params/option_displays.h"

#include <optional>

#include "params/catalogue_layout.h"
#include "platform/number_format.h"

namespace qrm {

namespace {

constexpr std::string_view kSerialNumberKey = "labelM_PAR_VER_HW_SERNR";
constexpr std::string_view kSerialNumberDefault = "---";
constexpr std::string_view kNotRead = "?";

}  // namespace

OptionDisplays::OptionDisplays(FormModel& form, RequestFlags& flags, ParameterCommands& par)
    : flags_(flags),
      par_(par),
      labelM_PAR_VER_HW_SERNR_(form.label(kSerialNumberKey)),
      label_PAR_PBC_RES_InputState_(form.label("label_PAR_PBC_RES_InputState")) {
  for (const GpioGridLine& line : gpio_layout()) {
    // Layout pins count from 1, the array from 0. A pin without a layout line keeps a null
    // pointer, which the update skips.
    if (line.pin < 1 || line.pin > kGpioPins) continue;
    Control& label = form.label(line.input_state_label);
    label.set_text(kNotRead);
    pin_labels_[line.pin - 1] = &label;
  }
}

bool OptionDisplays::IsSerialNumberEqual() {
  if (!ReadIniFile) return false;
  const std::string stored = ReadIniFile("SRV_PAR", kSerialNumberKey, kSerialNumberDefault);
  // The file's text is parsed with the invariant format, the label's with the current one. A
  // missing key gives the default dashes, which are no integer.
  const std::optional<std::int32_t> file_number = NumberFormat::invariant().parse_int32(stored);
  const std::optional<std::int32_t> device_number =
      current_number_format().parse_int32(labelM_PAR_VER_HW_SERNR_.text());
  return file_number && device_number && *file_number == *device_number;
}

void OptionDisplays::ServiceCom_UpdatePbcResxPins() {
  const std::string& text = label_PAR_PBC_RES_InputState_.text();
  std::optional<std::int64_t> word;
  if (text != kNotRead) word = current_number_format().parse_int64(text);
  const bool readable = word && *word >= 0 && *word <= 0xFFFFFFFFll;
  for (int pin = 0; pin < kGpioPins; ++pin) {
    if (pin_labels_[pin] == nullptr) continue;
    if (!readable) {
      pin_labels_[pin]->set_text(kNotRead);
    } else {
      // Pin 1 is bit 0: a word of 5 shows "1" on pins 1 and 3 and "0" on the others.
      pin_labels_[pin]->set_text(((*word >> pin) & 1) != 0 ? "1" : "0");
    }
  }
}

void OptionDisplays::ChekAdsSelfTestTriggerButtons() {
  // A failed set has already dropped the link; the request is used up either way.
  if (flags_.gbButton_AdsSelfTest1_Start) {
    flags_.gbButton_AdsSelfTest1_Start = false;
    (void)par_.VAL_Set(kServiceChannel, kAdsSelfTestValueNumber, 1, 1);
  }
  if (flags_.gbButton_AdsSelfTest2_Start) {
    flags_.gbButton_AdsSelfTest2_Start = false;
    (void)par_.VAL_Set(kServiceChannel, kAdsSelfTestValueNumber, 2, 1);
  }
}

void OptionDisplays::ChekSinkFilterResetButton() {
  if (flags_.gbButton_SinkFilterReset_Start) {
    (void)par_.PAR_Set(kSinkFilterResetParameter, 1, std::int32_t{1});
    flags_.gbButton_SinkFilterReset_Start = false;
  }
}

}  // namespace qrm
