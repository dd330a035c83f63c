// The page "Maintenance": link settings, the monitor data logger, firmware
// update, the real-time data logger, settings dump and single-setting
// download, address assignment and the jump into the built-in boot loader.

#include "platform/log_rotation.h"
#include "platform/time_format.h"
#include "ui/hand_built_groups.h"

namespace qrm::ui {

namespace {

constexpr std::string_view kConnections[] = {"USB", "Ethernet"};
// What an address with its port takes ("127.100.79.24:50000").
constexpr int kAddressChars = 19;

// When a logger's file gives way to a new one; the core fills in a size
// given on the command line.
QComboBox* make_rotation_choice(const char* name, std::string_view log) {
  // The first choice is selected outright, so the list starts on a definite entry. Both loggers
  // get their list from here and so offer the same rotations, told apart by the object name.
  QComboBox* choice = make_combo_box(name, log_rotation_choices(), false);
  choice->setCurrentIndex(0);
  // The caller's text becomes the subject of the first sentence and has to read as one: "The log"
  // gives "The log goes on in a new file once the file reaches the size".
  choice->setToolTip(qstr(log) +
                     " goes on in a new file once the file reaches the size, or at every full hour or day. "
                     "Each file is named after the log's name with the time of its first line.");
  return choice;
}

QCheckBox* make_iso_times_box(const char* name) {
  QCheckBox* box = make_check_box(name, kIsoTimesCaption, false);
  // An offset keeps a time unambiguous when the clocks change: 14:30 at +01:00 is 13:30 UTC, while
  // a bare 14:30 does not say which instant it was.
  box->setToolTip(
      "Times as 2026-12-20T14:30:00.123+01:00: ISO 8601 with the UTC offset that held at each instant, "
      "instead of local times without an offset");
  return box;
}

}  // namespace

// Makes named widgets and lays them out, but connects no signal. The object names are the handle
// this builder leaves on its controls, so changing one affects whatever looks the control up by
// name.
void build_service_communication(GroupBuilder& g) {
  g.headings();
  g.setting_line("Connection", make_value_label("label_ServiceSoftware_Connection", "USB"),
                 make_combo_box("comboBox_ServiceSoftware_Connection", kConnections, false));
  g.setting_line("Device to be Addressed", make_value_label("label_DeviceAddressForServiceCom", "0"),
                 make_text_box("textBox_DeviceAddressForServiceCom", "0"));
  // An address with its port ("127.100.79.24:50000") is read whole: the
  // actual address, and under it the new one, each as wide as both columns.
  QLabel* ip = make_value_label("label_Ethernet_IP", "", ValueLabel::Room::Stretch);
  QLineEdit* new_ip = make_text_box("textBox_Ethernet_IP");
  // The casts give the list one element type, as a label pointer and a text box pointer deduce
  // none in common. The maximum is lifted after set_field_width, so that a cap set there cannot
  // keep the fields from growing over both columns.
  for (QWidget* w : {static_cast<QWidget*>(ip), static_cast<QWidget*>(new_ip)}) {
    set_field_width(w, kAddressChars);
    w->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  g.line("IP Address", ip);
  g.line("", new_ip);
  g.wide(make_button("button_SetDeviceAddressForServiceCom", "Set and Reconnect"));
  // The ports found on this computer; picking one connects over USB on it.
  QComboBox* ports = make_combo_box("comboBox_SerialPorts", {}, false);
  // With this policy the width comes from the minimum length set below, four characters and an
  // icon, and not from the entries. The list is empty when built and filled later; a long port
  // name therefore does not widen the whole group.
  ports->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ports->setMinimumContentsLength(4);
  ports->setToolTip("Serial ports found: FTDI bridges first. Pick one to connect over USB on it.");
  g.line("Serial Port", ports, make_button("button_SerialPortsRefresh", "Refresh"));
  g.wide(make_caption("Application Arguments:"));
  QLineEdit* args = make_text_box("textBox_ApplicationArguments");
  // Read-only instead of disabled, so a long argument line can still be scrolled, selected and
  // copied.
  args->setReadOnly(true);
  args->setMaximumWidth(QWIDGETSIZE_MAX);
  g.wide(args);
}

void build_monitor_data_logger(GroupBuilder& g) {
  g.headings();
  g.setting_line("Logging Interval [s]", make_value_label("label_MonitorLoggingInterval", "1"),
                 make_text_box("textBox_MonitorLoggingInterval"));
  g.wide(make_button("button_SetMonitorlogIntervall", "Set"));
  // The last argument is the one add_catalogue_row passes for settings groups: this group has
  // headings, so a plain value must line up with its "Actual" and "New" columns. The real-time
  // logger below has no headings and leaves it out.
  g.value_line("Number of Log Entries [..]", "label_Logger_AnzEntries", "0", true);
  g.wide(make_button("button_ClearMonitorData", "Clear Data"));
  g.wide(make_button("button_ExportLoggedDataToCSV", "Export Logged Monitor Data to CSV File"));
  g.wide(make_check_box("checkBox_ExportAllValuesToCSV", "Export all Monitor Values to CSV File (Debug)",
                        false));
  g.line("New Log File", make_rotation_choice("comboBox_MonitorLogRotate", "The history log of --log-history"));
  g.wide(make_iso_times_box("checkBox_ExportIsoTimes"));
}

void build_device_boot_loader(GroupBuilder& g) {
  g.wide(make_button("button_LoadHex", "Load Hex File"));
  QPushButton* update = make_button("button_UpdateDevice", "Update Device");
  // A fresh page has no hex file loaded, so the update cannot be started from it. This builder
  // does not enable the button again.
  update->setEnabled(false);
  g.wide(update);
  g.wide(make_progress_bar("progressBar_Bootloader"));
}

void build_real_time_data_logger(GroupBuilder& g) {
  QPushButton* stop = make_button("button_DSO_StopLogging", "Stop Logging");
  // No log runs when the page is built, so Start is the one button of the pair that can be pressed
  // at first.
  stop->setEnabled(false);
  g.row_of({make_button("button_DSO_StartLogging", "Start Logging"), stop});
  g.value_line("Number of Log Entries [..]", "label_DSO_NrOfLogEntrys", "0");
  g.line("New Log File", make_rotation_choice("comboBox_DSO_LogRotate", "The log"));
  g.wide(make_iso_times_box("checkBox_DSO_IsoTimes"));
}

void build_create_vupar_file(GroupBuilder& g) {
  QPushButton* create = make_button("button_create_vuparFile", "Create File");
  // Starts disabled for the reason the first note gives: there is nothing to export until a device
  // was connected.
  create->setEnabled(false);
  g.wide(create);
  g.wide(make_note("This Function is only available when a Device was connected to this software."));
  g.wide(make_note(
      "Only the 'New' Fields are exported to this file. Use 'Export Config' and 'Import Config' to move "
      "the values from 'Actual' to 'New'. Consider the Temperature Measurement Calibration Values!"));
}

void build_set_device_address(GroupBuilder& g) {
  g.line("Device Type to be Addressed [..]", make_text_box("textBox_SetAddress_DevType"));
  g.line("Device S/N to be Addressed [..]", make_text_box("textBox_SetAddress_SN"));
  // The option is prefilled with the default its caption names; the other three boxes start empty
  // because type, serial number and new address have no sensible default.
  g.line("Option (0 is default) [..]", make_text_box("textBox_SetAddress_Option", "0"));
  g.line("New Device Address [..]", make_text_box("textBox_SetAddress_NewAddress"));
  g.wide(make_button("button_SetAddress_Set", "Send Broadcast (255) Package"));
  g.wide(make_check_box("checkBox_Enable_SetAddress", "Enable (Disables all Service SW Functions)", false));
}

void build_send_vupar_string(GroupBuilder& g) {
  g.wide(make_caption("Add only one Line:"));
  QLineEdit* record = make_text_box("textBox_Send_vupar_FileString");
  // A whole record goes into this one box, so its width limit is lifted to use the full line.
  record->setMaximumWidth(QWIDGETSIZE_MAX);
  g.wide(record);
  QPushButton* send = make_button("button_Send_vupar_String", "Send String");
  send->setEnabled(false);
  g.wide(send);
}

void build_stm32_boot_loader(GroupBuilder& g) {
  g.wide(make_button("button_JumpToInternalBootloader", "Jump to Internal Bootloader"));
}

}  // namespace qrm::ui
