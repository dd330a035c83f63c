#pragma once
// The command line. The device options ("/IP", "/DevAddr", ...) are scanned as
// the tool always has: every argument from the program path on is compared
// with every option name, exactly and case-sensitively; an option with a value
// takes the next argument, which is then examined as an option in its own
// turn; a failure handling one argument is swallowed and the scan goes on;
// unknown arguments are ignored. Our own options ("--headless", "--locale",
// ...) are recognised in the same pass; an unknown one, or one without its
// value, is named in `option_errors`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_model.h"
#include "platform/log_rotation.h"
#include "platform/time_format.h"

namespace qrm {

struct StartupOptions {
  // Device options without a field of their own.
  bool RaRoTCP_Enabled = false;
  std::int32_t RaRoTCP_Port = 0;
  // Where the command server listens: this machine only unless the option
  // named an address ("/RaRoTCP_Interface HOST:PORT").
  std::string RaRoTCP_Host = "127.0.0.1";
  bool RaRoTCP_NoUSBDelay = false;
  // The command server's limits; checked when the server is set up.
  std::optional<std::string> remote_files;       // --remote-files DIR
  std::optional<std::string> remote_token_file;  // --remote-token-file FILE
  std::optional<std::string> remote_idle;        // --remote-idle SECONDS
  std::optional<std::string> remote_numbers;     // --remote-numbers locale|invariant
  std::vector<std::string> usb_ports;  // "/USBPort PATH", repeatable

  // Options of this build.
  bool headless = false;
  bool demo = false;
  bool watch = false;  // headless: one line a second with the live values
  bool help = false;
  bool set_access_code = false;
  bool forget_link = false;  // --forget-link: clear the remembered link settings
  std::string instance;  // --instance NAME; empty without
  bool log_debug = false;  // --log-debug: open the debug log file at start-up
  bool verbose = false;    // --verbose: headless also prints the link panel's colour
  bool ip_given = false;     // "/IP" was on the command line
  std::optional<std::string> locale;
  std::optional<std::string> log_recorder;      // CSV file of the real-time recorder logger
  std::optional<std::string> log_history;       // --log-history PATH
  std::optional<LogRotation> log_rotate;        // --log-rotate SIZE|hourly|daily, for both logs
  TimeFormat time_format = TimeFormat::kLocal;  // --time-format local|iso
  std::optional<std::string> history_interval;  // --history-interval SECONDS
  // Telemetry, as given; app/telemetry_setup.h checks them.
  std::optional<std::string> metrics;             // --metrics [HOST:]PORT
  std::optional<std::string> mqtt;                // --mqtt HOST[:PORT]
  std::optional<std::string> mqtt_prefix;         // --mqtt-prefix PREFIX
  std::optional<std::string> mqtt_interval;       // --mqtt-interval SECONDS
  std::optional<std::string> mqtt_user;           // --mqtt-user USER
  std::optional<std::string> mqtt_password_file;  // --mqtt-password-file FILE
  std::optional<std::string> mqtt_tls_ca;         // --mqtt-tls-ca FILE

  // One-shot procedure runs of headless mode (they connect, run, and exit).
  struct LutStart {
    int channel = 1;
    std::int32_t table_id = 0;
    std::optional<std::int32_t> repetitions;
  };
  std::optional<std::string> lut_download;     // --lut-download FILE
  std::optional<LutStart> lut_start;           // --lut-start CH:TABLE[:REPETITIONS]
  std::optional<int> auto_tune_channel;        // --auto-tune CH
  int tune_model = 0;                          // --tune-model fast|slow: 0 fast, 1 slow
  bool auto_tune_copy = false;                 // --auto-tune-copy
  std::optional<std::string> update_firmware;  // --update-firmware FILE.hex
  // --expect-version X.YY: the version the restarted unit must report, in
  // hundredths.
  std::optional<std::uint32_t> expect_version;
  bool reset_device = false;               // --reset-device
  std::optional<std::string> result_json;  // --result-json FILE ("-": standard output)
  // What was wrong with the values of these options, one text each; a run
  // with any of them does not start.
  std::vector<std::string> procedure_option_errors;
  // Unknown "--" options and "--" options without their value, one text
  // each ("unknown option --log-histroy; see --help"); headless mode does
  // not start with any of them, the window shows them in the debug output.
  std::vector<std::string> option_errors;
};

// True for the options of the one-shot procedure runs (the runs and what
// goes with them); any of them makes a run without a window, so that a
// mistake in them is reported the same way with or without a display.
bool is_procedure_option(std::string_view name);

// "X.YY" in hundredths.
std::optional<std::uint32_t> parse_firmware_version(std::string_view text);

// "CH:TABLE[:REPETITIONS]": channel 1 or 2, a table id, a count of at least 0.
std::optional<StartupOptions::LutStart> parse_lut_start(std::string_view text);

// "--instance NAME" keeps one tool's settings and files apart from another's
// on the same machine, so the name becomes part of folder and file names:
// ASCII letters, digits, '-' and '_', at most kInstanceNameMax of them.
inline constexpr std::size_t kInstanceNameMax = 64;
bool valid_instance_name(std::string_view name);
// The instance the command line names (the last --instance wins); empty
// without one. `error` is set when the name is missing or not valid.
std::string instance_from_args(const std::vector<std::string>& args, std::string& error);

// The control names the scan writes into.
inline constexpr const char* kEthernetIpField = "textBox_Ethernet_IP";
inline constexpr const char* kDeviceAddressField = "textBox_DeviceAddressForServiceCom";
inline constexpr const char* kInitialSpeedField = "textBox_InitialComSpeed";
inline constexpr const char* kHighSpeedField = "textBox_HiComSpeed";
inline constexpr const char* kConnectionChoice = "comboBox_ServiceSoftware_Connection";

// Every option this build knows, with whether it takes a value. The scan,
// the check for mistyped "--" options and the options file all go by it, so
// a new option is one row here plus its branch in the scan.
struct StartupOptionSpec {
  std::string_view name;
  bool takes_value = false;
};
const StartupOptionSpec* find_startup_option(std::string_view name);
std::span<const StartupOptionSpec> startup_option_specs();

// args[0] is the program path. Field values go into the form; the rest into
// the result.
StartupOptions scan_startup_options(const std::vector<std::string>& args, FormModel& form);

// The text printed by --help.
std::string startup_options_help();

}  // namespace qrm
