#pragma once
// The object-temperature front end a controller carries. The family uses
// three analog-to-digital converters, and the current-source settings a
// converter accepts differ between them, so the two current-source choice
// lists of each channel are built per device once the link is up, from the
// device type and the hardware version the device reports.

#include <cstdint>
#include <span>
#include <string_view>

#include "form/form_model.h"
#include "params/parameter_commands.h"

namespace qrm {

// Device values, read with instance 1.
inline constexpr std::uint16_t kDeviceTypeValue = 100;
inline constexpr std::uint16_t kHardwareVersionValue = 101;

// At most one converter flag is set; none means the device type is unknown
// (or could not be read), and the variant lists then stay empty.
struct VariantFlags {
  bool gbIsADS1247A3V = false;
  bool gbIsADS1247A5V = false;
  bool gbIsADS1220 = false;
  bool gbIsSinkVps3Vef = false;  // the sink measurement's supply is 3 V, not 3.3 V
  friend bool operator==(const VariantFlags&, const VariantFlags&) = default;
};

VariantFlags decide_variant(std::int32_t device_type, std::int32_t hardware_version);

// Entries of the CH1 lists for the variant, the empty "no change" entry first;
// empty for no variant. The device value of an entry is its index minus 1.
std::span<const std::string_view> current_source_items(const VariantFlags& flags);
std::span<const std::string_view> current_source2_out_items(const VariantFlags& flags);

class HardwareVariant {
 public:
  HardwareVariant(FormModel& form, ParameterCommands& par);

  const VariantFlags& flags() const { return flags_; }

  // Asks the device which variant it is and rebuilds the four lists. A failed
  // read has already dropped the link and counts as 0.
  void ExpObjectRCurrent_Run();

 private:
  std::int32_t read_value(std::uint16_t number);
  void ExpObjectRCurrent_FillDropdown();
  void ExpObjectIOUT2_FillDropdown();
  static void fill(Control& ch1, Control& ch2, std::span<const std::string_view> items);

  ParameterCommands& par_;
  VariantFlags flags_;
  Control& comboBox_TempMeasCh1_ISource_;
  Control& comboBox_TempMeasCh2_ISource_;
  Control& comboBox_PAR_TOBJ_IOUT21_;
  Control& comboBox_PAR_TOBJ_IOUT22_;
};

}  // namespace qrm
