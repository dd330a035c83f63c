#pragma once
// The command line. The device options ("/IP", "/DevAddr", ...) are scanned as
// the tool always has: every argument from the program path on is compared
// with every option name, exactly and case-sensitively; an option with a value
// takes the next argument, which is then examined as an option in its own
// turn; a failure handling one argument is swallowed and the scan goes on;
// unknown arguments are ignored. Our own options ("--headless", "--locale",
// ...) are recognised in the same pass.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "form/form_model.h"

namespace qrm {

struct StartupOptions {
  // Device options without a field of their own.
  bool RaRoTCP_Enabled = false;
  std::int32_t RaRoTCP_Port = 0;
  bool RaRoTCP_NoUSBDelay = false;
  std::vector<std::string> usb_ports;  // "/USBPort PATH", repeatable

  // Options of this build.
  bool headless = false;
  bool demo = false;
  bool help = false;
  bool set_access_code = false;
  bool forget_link = false;  // --forget-link: clear the remembered link settings
  bool ip_given = false;     // "/IP" was on the command line
  std::optional<std::string> locale;
  std::optional<std::string> log_recorder;  // CSV file of the real-time recorder logger
};

// The control names the scan writes into.
inline constexpr const char* kEthernetIpField = "textBox_Ethernet_IP";
inline constexpr const char* kDeviceAddressField = "textBox_DeviceAddressForServiceCom";
inline constexpr const char* kInitialSpeedField = "textBox_InitialComSpeed";
inline constexpr const char* kHighSpeedField = "textBox_HiComSpeed";
inline constexpr const char* kConnectionChoice = "comboBox_ServiceSoftware_Connection";

// args[0] is the program path. Field values go into the form; the rest into
// the result.
StartupOptions scan_startup_options(const std::vector<std::string>& args, FormModel& form);

// The text printed by --help.
std::string startup_options_help();

}  // namespace qrm
