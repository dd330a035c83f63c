/*
 * Chooses the converter variant from the device type and hardware version, then rebuilds the
 * current-source lists to match. Control runs from ExpObjectRCurrent_Run through two device reads
 * and the rule table into flags_, which the fill methods read to pick their entries. The lists
 * start disabled and are enabled by the first run, even if the device turns out to be unknown and
 * they stay empty.
 */
#include "monitor/hardware_variant.h"

#include <limits>
#include <string>
#include <vector>

#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr VariantFlags kADS1247A3V{.gbIsADS1247A3V = true};
constexpr VariantFlags kADS1247A5V{.gbIsADS1247A5V = true};
constexpr VariantFlags kADS1220{.gbIsADS1220 = true};
constexpr VariantFlags kADS1220Vps3V{.gbIsADS1220 = true, .gbIsSinkVps3Vef = true};

// The lowest 32-bit value makes the version comparison true for every version.
constexpr std::int32_t kAnyHardware = std::numeric_limits<std::int32_t>::min();

struct VariantRule {
  std::int32_t device_type;
  std::int32_t min_hardware_version;  // the rule holds from this version on
  VariantFlags flags;
};

// The first rule that matches decides. Type 7360 changed its converter with
// hardware version 300, so its newer rule comes first.
constexpr VariantRule kVariantRules[] = {
    {7356, kAnyHardware, kADS1247A3V}, {7359, kAnyHardware, kADS1247A3V},   {7357, kAnyHardware, kADS1247A3V},
    {7361, kAnyHardware, kADS1247A3V}, {7360, 300, kADS1220Vps3V},          {7360, kAnyHardware, kADS1247A5V},
    {7358, kAnyHardware, kADS1220},    {7362, kAnyHardware, kADS1220Vps3V},
};

// Entries are matched by position, so the order must not change. Index 2 is "50uA" here but "10uA"
// in the next table, which is why the converters cannot share a list.
constexpr std::string_view kADS1247CurrentSource[] = {
    "", "OFF", "50uA", "100uA", "250uA", "500uA", "750uA", "1000uA", "1500uA",
};
constexpr std::string_view kADS1220CurrentSource[] = {
    "", "OFF", "10uA", "50uA", "100uA", "250uA", "500uA", "1000uA", "1500uA",
};
constexpr std::string_view kADS1247CurrentSource2Out[] = {
    "", "OFF", "AIN0 (UB)", "AIN1 (UA)", "AIN2 (IA)", "AIN3",
};
constexpr std::string_view kADS1220CurrentSource2Out[] = {
    "", "OFF", "AIN0 (UB)", "AIN1 (UA)", "AIN2", "AIN3 (IA)", "REFP0 (IB)", "REFN0",
};

}  // namespace

VariantFlags decide_variant(std::int32_t device_type, std::int32_t hardware_version) {
  for (const VariantRule& rule : kVariantRules) {
    // For type 7360, version 300 meets the newer rule, while 299 fails it and falls to the older
    // one. A general rule placed first would hide the newer one.
    if (rule.device_type == device_type && hardware_version >= rule.min_hardware_version) return rule.flags;
  }
  return {};
}

std::span<const std::string_view> current_source_items(const VariantFlags& flags) {
  // The 3V and 5V variants share one list; the flags differ only for other users of flags().
  if (flags.gbIsADS1247A3V || flags.gbIsADS1247A5V) return kADS1247CurrentSource;
  if (flags.gbIsADS1220) return kADS1220CurrentSource;
  return {};
}

std::span<const std::string_view> current_source2_out_items(const VariantFlags& flags) {
  if (flags.gbIsADS1247A3V || flags.gbIsADS1247A5V) return kADS1247CurrentSource2Out;
  if (flags.gbIsADS1220) return kADS1220CurrentSource2Out;
  return {};
}

HardwareVariant::HardwareVariant(FormModel& form, ParameterCommands& par)
    : par_(par),
      comboBox_TempMeasCh1_ISource_(form.combo_box("comboBox_TempMeasCh1_ISource")),
      comboBox_TempMeasCh2_ISource_(form.combo_box("comboBox_TempMeasCh2_ISource")),
      comboBox_PAR_TOBJ_IOUT21_(form.combo_box("comboBox_PAR_TOBJ_IOUT21")),
      comboBox_PAR_TOBJ_IOUT22_(form.combo_box("comboBox_PAR_TOBJ_IOUT22")) {
  // Until a device has told us its converter, no entry could be trusted.
  for (Control* list : {&comboBox_TempMeasCh1_ISource_, &comboBox_TempMeasCh2_ISource_,
                        &comboBox_PAR_TOBJ_IOUT21_, &comboBox_PAR_TOBJ_IOUT22_}) {
    list->set_enabled(false);
  }
}

std::int32_t HardwareVariant::read_value(std::uint16_t number) {
  std::uint32_t raw = 0;
  // The read drops the link itself when it fails; the decision then sees 0.
  if (par_.VAL_Get(kServiceChannel, number, 1, raw)) return 0;
  return static_cast<std::int32_t>(raw);
}

void HardwareVariant::ExpObjectRCurrent_Run() {
  // Cleared before the reads so that flags() does not report the previous device while the queries
  // run.
  flags_ = {};
  const std::int32_t hardware_version = read_value(kHardwareVersionValue);
  const std::int32_t device_type = read_value(kDeviceTypeValue);
  flags_ = decide_variant(device_type, hardware_version);
  // Both fill methods read flags_, so they must follow the decision.
  ExpObjectRCurrent_FillDropdown();
  ExpObjectIOUT2_FillDropdown();
}

void HardwareVariant::ExpObjectRCurrent_FillDropdown() {
  fill(comboBox_TempMeasCh1_ISource_, comboBox_TempMeasCh2_ISource_, current_source_items(flags_));
}

void HardwareVariant::ExpObjectIOUT2_FillDropdown() {
  fill(comboBox_PAR_TOBJ_IOUT21_, comboBox_PAR_TOBJ_IOUT22_, current_source2_out_items(flags_));
}

void HardwareVariant::fill(Control& ch1, Control& ch2, std::span<const std::string_view> items) {
  // Emptied first so that a choice made for the previous device never
  // survives into the new list, even when both devices share a variant.
  ch1.set_items({});
  ch2.set_items({});
  ch1.set_enabled(true);
  ch2.set_enabled(true);
  // The entries are copied into owned strings, since the control takes a vector of std::string.
  ch1.set_items(std::vector<std::string>(items.begin(), items.end()));
  // Copying from the first channel keeps both lists identical.
  ch2.set_items(ch1.items());
}

}  // namespace qrm
