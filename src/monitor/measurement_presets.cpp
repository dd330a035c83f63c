/*
 * Keeps one table of measurement presets per converter and writes a chosen preset into the form's
 * editors for both channels. Filling the drop-down copies the names and the values of the current
 * variant's table in the same order, so the selected index also finds the values. Loading then
 * reads from that copy, not from the table, so the drop-down has to be filled again after the
 * variant changes. The variant flags are held by reference and read at each call.
 */
#include "monitor/measurement_presets.h"

#include <string>
#include <vector>

#include "platform/number_format.h"

namespace qrm {

namespace {

// Device values of the choice entries the tables below use.
constexpr std::int32_t kGain1 = 0, kGain2 = 1, kGain8 = 3, kGain1Or8 = 8, kGain1Or8Or32 = 9;
constexpr std::int32_t kBypassDisabled = 0, kBypassEnabled = 1;
constexpr std::int32_t kOff = 0;
constexpr std::int32_t kResistance = 0, kVoltage = 1;
constexpr std::int32_t kSensorNtc = 0, kSensorPt100 = 1, kSensorPt1000 = 2, kSensorVoltage = 3;

// Current-source entries differ per converter (see the variant lists).
namespace ads1247 {
// The same current has a different number on each converter: 50 uA is 1 here but 2 in ads1220, and
// 500 uA is 4 here but 5 there. A table must take its currents from its own converter's namespace,
// since the compiler sees plain integers and accepts either.
constexpr std::int32_t k50uA = 1, k250uA = 3, k500uA = 4, k1000uA = 6, k1500uA = 7;
constexpr std::int32_t kAin2Ia = 3;
}  // namespace ads1247
namespace ads1220 {
constexpr std::int32_t k50uA = 2, k500uA = 5, k1500uA = 7;
constexpr std::int32_t kAin3Ia = 4;
}  // namespace ads1220

// Fields: PGA gain, PGA bypass, current source, source 2 out, Rs, Rp,
// measurement type, sensor type.
constexpr NamedPreset kADS1247A3VPresets[] = {
    {"PT100", {kGain8, kBypassDisabled, ads1247::k1000uA, kOff, 1500, 0, kResistance, kSensorPt100}},
    {"PT1000", {kGain2, kBypassDisabled, ads1247::k250uA, kOff, 3600, 0, kResistance, kSensorPt1000}},
    {"NTC18K", {kGain1Or8, kBypassDisabled, ads1247::k50uA, kOff, 18000, 0, kResistance, kSensorNtc}},
    {"NTC39K", {kGain1Or8, kBypassDisabled, ads1247::k50uA, kOff, 39000, 0, kResistance, kSensorNtc}},
    {"NTC56K", {kGain1, kBypassDisabled, ads1247::k50uA, kOff, 56000, 0, kResistance, kSensorNtc}},
    {"NTC1M", {kGain1Or8, kBypassDisabled, ads1247::k50uA, kOff, 39000, 39000, kResistance, kSensorNtc}},
    {"NTC", {kGain1Or8, kBypassDisabled, ads1247::k50uA, kOff, 39000, 39000, kResistance, kSensorNtc}},
    {"VIN1", {kGain1, kBypassDisabled, ads1247::k1500uA, ads1247::kAin2Ia, 10, 0, kVoltage, kSensorVoltage}},
};

// Has no NTC18K or NTC39K, so index 2 means NTC56K here and NTC18K in the other two tables. An
// index is therefore meaningful only together with the table it came from. PT100 and PT1000 also
// use higher currents than in the 3 V table.
constexpr NamedPreset kADS1247A5VPresets[] = {
    {"PT100", {kGain8, kBypassDisabled, ads1247::k1500uA, kOff, 1500, 0, kResistance, kSensorPt100}},
    {"PT1000", {kGain2, kBypassDisabled, ads1247::k500uA, kOff, 3600, 0, kResistance, kSensorPt1000}},
    {"NTC56K", {kGain1Or8Or32, kBypassDisabled, ads1247::k50uA, kOff, 56000, 0, kResistance, kSensorNtc}},
    {"NTC1M", {kGain1Or8Or32, kBypassDisabled, ads1247::k50uA, kOff, 39000, 39000, kResistance, kSensorNtc}},
    {"NTC", {kGain1Or8Or32, kBypassDisabled, ads1247::k50uA, kOff, 39000, 39000, kResistance, kSensorNtc}},
    {"VIN1", {kGain1, kBypassDisabled, ads1247::k1500uA, ads1247::kAin2Ia, 10, 0, kVoltage, kSensorVoltage}},
};

// VIN1 is the one preset in the three tables that enables the PGA bypass.
constexpr NamedPreset kADS1220Presets[] = {
    {"PT100", {kGain8, kBypassDisabled, ads1220::k1500uA, kOff, 1500, 0, kResistance, kSensorPt100}},
    {"PT1000", {kGain2, kBypassDisabled, ads1220::k500uA, kOff, 3600, 0, kResistance, kSensorPt1000}},
    {"NTC18K", {kGain1Or8Or32, kBypassDisabled, ads1220::k50uA, kOff, 18000, 0, kResistance, kSensorNtc}},
    {"NTC39K", {kGain1Or8Or32, kBypassDisabled, ads1220::k50uA, kOff, 39000, 0, kResistance, kSensorNtc}},
    {"NTC56K", {kGain1Or8Or32, kBypassDisabled, ads1220::k50uA, kOff, 56000, 0, kResistance, kSensorNtc}},
    {"NTC1M", {kGain1Or8Or32, kBypassDisabled, ads1220::k50uA, kOff, 39000, 39000, kResistance, kSensorNtc}},
    {"NTC", {kGain1Or8Or32, kBypassDisabled, ads1220::k50uA, kOff, 39000, 39000, kResistance, kSensorNtc}},
    {"VIN1", {kGain1, kBypassEnabled, ads1220::k1500uA, ads1220::kAin3Ia, 10, 0, kVoltage, kSensorVoltage}},
};

// ExpTempLoadDefault_FillDropdown() copies a table into an array of kMaxPresets entries without
// checking the index, so a longer table must fail here at compile time. The longest now has 8 of
// 10.
static_assert(std::size(kADS1247A3VPresets) <= kMaxPresets && std::size(kADS1247A5VPresets) <= kMaxPresets &&
              std::size(kADS1220Presets) <= kMaxPresets);

// Values every preset also writes: a neutral converter calibration and the
// sink divider of the family.
constexpr const char* kAdcOffset = "0";
constexpr const char* kAdcGain = "1";
constexpr const char* kSinkRv = "5600";
// Kept as numbers, unlike the texts above, because they can have a fraction and are turned into
// text by the current number format when a preset is loaded.
constexpr double kSinkVps3V = 3.0;
constexpr double kSinkVps3V3 = 3.3;

}  // namespace

// The returned span refers to a constant table with static lifetime, so callers may keep it.
std::span<const NamedPreset> presets_for(const VariantFlags& flags) {
  // Tested in a fixed order, so one table is chosen even if two flags were set.
  if (flags.gbIsADS1247A3V) return kADS1247A3VPresets;
  if (flags.gbIsADS1247A5V) return kADS1247A5VPresets;
  if (flags.gbIsADS1220) return kADS1220Presets;
  // With no variant decided, the drop-down is left without entries and nothing can be loaded.
  return {};
}

// The editors are matched to the fields of ChannelEditors purely by position. All fields have the
// same type, so swapping two text boxes here would compile and send values to the wrong editor.
// The place of the channel number varies between names: channel 2 gives
// comboBox_TempMeasCh2PGAGain but textBox_PAR_TO2_ADCADJ_A0.
MeasurementPresets::ChannelEditors MeasurementPresets::bind_channel(FormModel& form, int channel) {
  const std::string n = std::to_string(channel);
  return ChannelEditors{
      form.combo_box("comboBox_TempMeasCh" + n + "PGAGain"),
      form.combo_box("comboBox_PAR_TOBJ_PGA_BYPASS" + n),
      form.combo_box("comboBox_TempMeasCh" + n + "_ISource"),
      form.combo_box("comboBox_PAR_TOBJ_IOUT2" + n),
      form.text_box("textBox_PAR_VU_TOBJ_RV" + n),
      form.text_box("textBox_PAR_TOBJ_RP" + n),
      form.combo_box("comboBox_PAR_TOBJ_MEAS_TYPE" + n),
      form.combo_box("comboBox_PAR_TOBJ_SENS_TYPE" + n),
      form.text_box("textBox_PAR_TO" + n + "_ADCADJ_A0"),
      form.text_box("textBox_PAR_TO" + n + "_ADCADJ_A1"),
      form.text_box("textBox_PAR_TS" + n + "_ADCADJ_A0"),
      form.text_box("textBox_PAR_TS" + n + "_ADCADJ_A1"),
      form.text_box("textBox_PAR_VU_TSINK_RV" + n),
      form.text_box("textBox_PAR_TSINK_VPS" + n),
  };
}

// Keeps references to the flags and the controls, so both the form and the flags must outlive this
// object.
MeasurementPresets::MeasurementPresets(FormModel& form, const VariantFlags& flags)
    : flags_(flags),
      groupBox_ExpertTempLoadDefault_(form.group("groupBox_ExpertTempLoadDefault")),
      comboBox_ExpertTempLoadDefault_(form.combo_box("comboBox_ExpertTempLoadDefault")),
      channels_{bind_channel(form, 1), bind_channel(form, 2)} {
  form.button("button_ExpertTempLoadDefault");
  // The presets depend on the converter, which only a connected device tells.
  groupBox_ExpertTempLoadDefault_.set_enabled(false);
}

void MeasurementPresets::ExpTempLoadDefault_FillDropdown() {
  groupBox_ExpertTempLoadDefault_.set_enabled(true);
  comboBox_ExpertTempLoadDefault_.set_items({});
  // Entries left from a longer table are not erased, but readers stop at count_. Going from 8
  // presets to 6 leaves two old ones out of reach.
  count_ = 0;
  std::vector<std::string> names;
  for (const NamedPreset& preset : presets_for(flags_)) {
    names.emplace_back(preset.name);
    // Name and values are added in the same pass, which keeps list index and array index equal.
    ExpTempDefaults_[count_++] = preset.values;
  }
  comboBox_ExpertTempLoadDefault_.set_items(std::move(names));
}

void MeasurementPresets::ExpTempLoadDefault_CopySettings() {
  const int selected = comboBox_ExpertTempLoadDefault_.selected();
  // No selection, or an index beyond the filled part, leaves the editors untouched. This list has
  // no empty first entry, so the index is used without the shift by one that the editors need.
  if (selected < 0 || static_cast<std::size_t>(selected) >= count_) return;
  const sExpTempDefaults& preset = ExpTempDefaults_[static_cast<std::size_t>(selected)];
  for (ChannelEditors& editors : channels_) copy_into(editors, preset);
}

// For PT100 on the 3 V ADS1247, gain value 3 selects entry 4, current value 6 selects entry 7 and
// sensor value 1 selects entry 2, while the series resistor becomes the text 1500. This holds only
// while the choice lists follow the order of the device values.
void MeasurementPresets::copy_into(ChannelEditors& e, const sExpTempDefaults& preset) {
  // The entry after the empty "no change" entry is device value 0.
  e.pga_gain.set_selected(preset.pga_gain + 1);
  e.pga_bypass.set_selected(preset.pga_bypass + 1);
  e.current_source.set_selected(preset.current_source + 1);
  e.current_source2_out.set_selected(preset.current_source2_out + 1);
  e.measurement_type.set_selected(preset.measurement_type + 1);
  e.sensor_type.set_selected(preset.sensor_type + 1);
  e.series_resistor.set_text(std::to_string(preset.series_resistor));
  // A zero is written too, so the 39000 of an NTC1M preset does not linger after PT100 is loaded.
  e.parallel_resistor.set_text(std::to_string(preset.parallel_resistor));
  // Written on every load, replacing whatever calibration the object and sink editors held before.
  e.object_adc_offset.set_text(kAdcOffset);
  e.sink_adc_offset.set_text(kAdcOffset);
  e.object_adc_gain.set_text(kAdcGain);
  e.sink_adc_gain.set_text(kAdcGain);
  e.sink_rv.set_text(kSinkRv);
  // The supply voltage is not part of a preset: it follows the flag at the moment of loading, so
  // the same preset can give 3 or 3.3.
  e.sink_vps.set_text(
      current_number_format().format_general(flags_.gbIsSinkVps3Vef ? kSinkVps3V : kSinkVps3V3));
}

}  // namespace qrm
