/*
 * Maps a page name and a group title to the function that builds that group's contents, by
 * searching one constant table from the top. The caller gets the matching entry back, calls its
 * function pointer with a GroupBuilder and reads its two flags to lay the group out. The table is
 * fixed at compile time, so a lookup needs no setup and leaves no state behind.
 */
#include "ui/hand_built_groups.h"

namespace qrm::ui {

namespace {

// The booleans are positional, replaces_catalogue and then frameless, so swapping them would still
// compile. Each frameless row here also has replaces_catalogue set. The title must equal the
// caller's text exactly, including case, spaces and the dots in "GPIO1 ... GPIO8"; after a change
// on one side alone the builder is no longer found.
constexpr HandBuiltGroup kGroups[] = {
    {"tabPage_Monitor", "CH1 Output Stage Monitoring", build_monitor_output_stage_ch1, false, false},
    {"tabPage_Monitor", "CH2 Output Stage Monitoring", build_monitor_output_stage_ch2, false, false},
    {"tabPage_Monitor", "Error Status", build_monitor_error_status, false, false},
    {"tabPage_Monitor", "Picture", build_monitor_picture, true, true},
    {"tabPage_TemperatureObject", "CH1 Object Temperature Measurement Limits", build_object_limits_ch1, false,
     false},
    {"tabPage_TemperatureObject", "CH2 Object Temperature Measurement Limits", build_object_limits_ch2, false,
     false},
    {"tabPage_TemperatureSink", "CH1 Sink Temperature Measurement Limits", build_sink_limits_ch1, false,
     false},
    {"tabPage_TemperatureSink", "CH2 Sink Temperature Measurement Limits", build_sink_limits_ch2, false,
     false},
    {"tabPage_AutoTuning", "PID Auto Tuning", build_auto_tuning, true, false},
    {"tabPage_AutoTuning", "Raw Values", build_auto_tuning_raw_values, true, false},
    {"tabPage_Maintenance", "Service Communication Settings", build_service_communication, true, false},
    {"tabPage_Maintenance", "Monitor Data Logger", build_monitor_data_logger, true, false},
    {"tabPage_Maintenance", "Device Boot Loader", build_device_boot_loader, true, false},
    {"tabPage_Maintenance", "Real Time Data logger", build_real_time_data_logger, true, false},
    {"tabPage_Maintenance", "Create *.vupar File (for Settings Dump)", build_create_vupar_file, true, false},
    {"tabPage_Maintenance", "Set Device Address based on Serial Number and Type", build_set_device_address,
     true, false},
    {"tabPage_Maintenance", "Send *.vupar String (Single Setting Download)", build_send_vupar_string, true,
     false},
    {"tabPage_Maintenance", "STM32 Internal Boot Loader", build_stm32_boot_loader, true, false},
    {"tabPage_TempMeas", "Hardware depending Default Settings", build_hardware_default_settings, false,
     false},
    {"tabPage_TempMeas", "Import Expert Settings", build_import_expert_settings, true, true},
    {"tabPage_LUT", "CH1 Lookup Table Control", build_lut_control_ch1, true, false},
    {"tabPage_LUT", "CH2 Lookup Table Control", build_lut_control_ch2, true, false},
    {"tabPage_LUT", "Lookup Table Download", build_lut_download, true, false},
    {"tabPage_Display", "Display Configuration", build_display_configuration, true, false},
    {"tabPage_Display", "Display Format String Instructions", build_display_instructions_link, true, true},
    {"tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", build_gpio_configuration, true, false},
    {"tabPage_Control", "Get and Set Commands", build_get_and_set_commands, true, false},
    {"tabPage_Debug", "Log System", build_log_system, true, false},
    {"tabPage_Debug", "System Debug Values", build_system_debug_values, false, false},
    {"tabPage_Debug", "Time Base", build_time_base, false, false},
    {"tabPage_Debug", "Debug Output", build_debug_output, true, true},
};

}  // namespace

// The result points into kGroups, which has static storage, so it stays valid for the whole run
// and must not be freed. Both strings have to match, as several pages hold more than one group.
const HandBuiltGroup* find_hand_built_group(std::string_view page, std::string_view title) {
  for (const HandBuiltGroup& g : kGroups)
    if (g.page == page && g.title == title) return &g;
  // Null means that no builder is registered for this pair, so callers must test the result before
  // using it.
  return nullptr;
}

}  // namespace qrm::ui
