#pragma once
// Ready-made object measurement settings per converter variant ("Hardware
// depending Default Settings"). Loading one copies a complete, matching set of
// values into the "New" editors of both channels; nothing goes to the device
// until the user writes the configuration, so the user can still look at the
// values, change them or drop them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "form/form_model.h"
#include "monitor/hardware_variant.h"

namespace qrm {

// One preset. Every field is the device value to select; for a choice list
// the entry selected is the value plus 1 (after the empty entry).
struct sExpTempDefaults {
  std::int32_t pga_gain = 0;
  std::int32_t pga_bypass = 0;
  std::int32_t current_source = 0;
  std::int32_t current_source2_out = 0;
  std::int32_t series_resistor = 0;    // ohms
  std::int32_t parallel_resistor = 0;  // ohms
  std::int32_t measurement_type = 0;
  std::int32_t sensor_type = 0;
  friend bool operator==(const sExpTempDefaults&, const sExpTempDefaults&) = default;
};

struct NamedPreset {
  std::string_view name;
  sExpTempDefaults values;
};

inline constexpr std::size_t kMaxPresets = 10;

// The presets offered for the variant, in list order; empty for no variant.
std::span<const NamedPreset> presets_for(const VariantFlags& flags);

class MeasurementPresets {
 public:
  MeasurementPresets(FormModel& form, const VariantFlags& flags);

  // Enables the group and offers the presets of the variant decided last.
  void ExpTempLoadDefault_FillDropdown();
  // "Load Settings": copies the selected preset into both channels' editors.
  void ExpTempLoadDefault_CopySettings();

  std::span<const sExpTempDefaults> ExpTempDefaults() const { return {ExpTempDefaults_.data(), count_}; }

 private:
  struct ChannelEditors {
    Control& pga_gain;
    Control& pga_bypass;
    Control& current_source;
    Control& current_source2_out;
    Control& series_resistor;
    Control& parallel_resistor;
    Control& measurement_type;
    Control& sensor_type;
    Control& object_adc_offset;
    Control& object_adc_gain;
    Control& sink_adc_offset;
    Control& sink_adc_gain;
    Control& sink_rv;
    Control& sink_vps;
  };
  static ChannelEditors bind_channel(FormModel& form, int channel);
  void copy_into(ChannelEditors& editors, const sExpTempDefaults& preset);

  const VariantFlags& flags_;
  Control& groupBox_ExpertTempLoadDefault_;
  Control& comboBox_ExpertTempLoadDefault_;
  std::array<sExpTempDefaults, kMaxPresets> ExpTempDefaults_{};
  std::size_t count_ = 0;
  ChannelEditors channels_[2];
};

}  // namespace qrm
