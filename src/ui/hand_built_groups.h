#pragma once
// Groups whose contents are not (only) catalogue rows: each page class
// contributes builders for its groups, found by page name and group title.
// A builder either fills the group on its own or adds to the catalogue rows
// already placed in it.

#include <string_view>

#include "ui/group_builder.h"

namespace qrm::ui {

using GroupContentBuilder = void (*)(GroupBuilder& group);

struct HandBuiltGroup {
  std::string_view page;
  std::string_view title;
  GroupContentBuilder build;
  bool replaces_catalogue;  // the builder places the group's catalogue rows itself
  bool frameless;           // a plain area rather than a titled group box
};

const HandBuiltGroup* find_hand_built_group(std::string_view page, std::string_view title);

// The builders, one set per page file.
void build_monitor_output_stage_ch1(GroupBuilder& g);
void build_monitor_output_stage_ch2(GroupBuilder& g);
void build_monitor_error_status(GroupBuilder& g);
void build_monitor_picture(GroupBuilder& g);
void build_object_limits_ch1(GroupBuilder& g);
void build_object_limits_ch2(GroupBuilder& g);
void build_sink_limits_ch1(GroupBuilder& g);
void build_sink_limits_ch2(GroupBuilder& g);

void build_auto_tuning(GroupBuilder& g);
void build_auto_tuning_raw_values(GroupBuilder& g);

void build_service_communication(GroupBuilder& g);
void build_monitor_data_logger(GroupBuilder& g);
void build_device_boot_loader(GroupBuilder& g);
void build_real_time_data_logger(GroupBuilder& g);
void build_create_vupar_file(GroupBuilder& g);
void build_set_device_address(GroupBuilder& g);
void build_send_vupar_string(GroupBuilder& g);
void build_stm32_boot_loader(GroupBuilder& g);

void build_hardware_default_settings(GroupBuilder& g);
void build_import_expert_settings(GroupBuilder& g);
void build_lut_control_ch1(GroupBuilder& g);
void build_lut_control_ch2(GroupBuilder& g);
void build_lut_download(GroupBuilder& g);
void build_display_configuration(GroupBuilder& g);
void build_display_instructions_link(GroupBuilder& g);
void build_gpio_configuration(GroupBuilder& g);

void build_get_and_set_commands(GroupBuilder& g);

void build_log_system(GroupBuilder& g);
void build_system_debug_values(GroupBuilder& g);
void build_time_base(GroupBuilder& g);
void build_debug_output(GroupBuilder& g);

}  // namespace qrm::ui
