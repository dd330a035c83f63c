#pragma once
// The composition root of the core: it owns the event loop, the form model, the
// link state, the transactions, the service cycle and every subsystem, builds
// the window-wide controls, and wires each subsystem into the cycle's hooks.
// The window and headless mode both drive the core through this object.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "form/form_model.h"
#include "app/service_cycle.h"
#include "app/startup_options.h"
#include "form/user_input.h"
#include "files/ini_config.h"
#include "files/settings_dump.h"
#include "link/ethernet_link.h"
#include "app/link_presenter.h"
#include "app/link_settings.h"
#include "app/log_line.h"
#include "app/serial_port_picker.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "link/tty_d2xx.h"
#include "link/usb_link.h"
#include "monitor/device_state.h"
#include "monitor/hardware_variant.h"
#include "monitor/measurement_presets.h"
#include "monitor/unique_id.h"
#include "monitor/debug_log_file.h"
#include "monitor/live_chart.h"
#include "monitor/monitor_history.h"
#include "monitor/stale_values.h"
#include "app/access_level.h"
#include "params/display_format.h"
#include "params/option_displays.h"
#include "params/par_config.h"
#include "params/parameter_commands.h"
#include "platform/clock.h"
#include "platform/multimedia_timer.h"
#include "platform/number_format.h"
#include "platform/settings_store.h"
#include "procedures/address_assignment.h"
#include "procedures/auto_tuning.h"
#include "procedures/direct_commands.h"
#include "recorder/dso_recorder.h"
#include "recorder/fast_chart.h"
#include "procedures/lookup_table_download.h"
#include "procedures/firmware_update.h"
#include "remote/raro_tcp_server.h"
#include "remote/recorder_dso_source.h"
#include "remote/remote_commands.h"
#include "telemetry/telemetry.h"

namespace qrm {

// The pages of the main page control, in order, as built.
inline constexpr const char* kMainPages[] = {
    "tabPage_Monitor",         "tabPage_Chart",      "tabPage_FastChart",
    "tabPage_Settings",        "tabPage_Temp_PID",   "tabPage_TemperatureObject",
    "tabPage_TemperatureSink", "tabPage_AutoTuning", "tabPage_Maintenance",
    "tabPage_Advanced",        "tabPage_VU",         "tabPage_Control",
    "tabPage_Debug",
};

inline constexpr const char* kServiceSWName = "QRM Service Software ";
inline constexpr int kChartRunPeriodMs = 500;
inline constexpr int kSaveMoniDataPeriodMs = 500;

class ServiceCore {
 public:
  // Lets a test put its own steps in place of some hooks; it sees the hooks
  // as the core binds them and may replace any of them before the cycle is
  // built. Nothing can change them afterwards.
  using HookOverrides = std::function<void(CycleHooks&)>;

  explicit ServiceCore(Clock& clock = system_clock(), MultimediaTimer& mm_timer = system_multimedia_timer(),
                       const HookOverrides& overrides = {});
  ~ServiceCore();
  ServiceCore(const ServiceCore&) = delete;
  ServiceCore& operator=(const ServiceCore&) = delete;

  // The window's load: scans the options (args[0] is the program path) and
  // runs the start-up steps. Returns the options for the caller.
  const StartupOptions& start(const std::vector<std::string>& args);
  // The window's closing.
  void shutdown();

  Clock& clock() { return clock_; }
  EventLoop& loop() { return loop_; }
  FormModel& form() { return form_; }
  LinkState& link() { return link_; }
  Transactions& transactions() { return transactions_; }
  ServiceCycle& cycle() { return cycle_; }
  UserInput& input() { return input_; }
  const StartupOptions& options() const { return options_; }
  Timer& timer_com() { return timer_com_; }
  Timer& timer_ChartRun() { return timer_ChartRun_; }
  Timer& timer_SaveMoniData() { return timer_SaveMoniData_; }
  UsbLink& usb_link() { return usb_link_; }
  EthernetLink& eth_link() { return eth_link_; }
  LinkSettings& link_settings() { return link_settings_; }
  SerialPortPicker& serial_ports() { return serial_ports_; }
  RaRoTcpServer& remote_server() { return raro_tcp_server_; }
  ParConfig& par_config() { return par_config_; }
  IniConfig& ini_config() { return ini_config_; }
  SettingsDump& settings_dump() { return settings_dump_; }
  ParameterCommands& parameter_commands() { return parameter_commands_; }
  LiveChart& live_chart() { return live_chart_; }
  HardwareVariant& hardware_variant() { return hardware_variant_; }
  MeasurementPresets& measurement_presets() { return measurement_presets_; }
  MonitorHistory& monitor_history() { return monitor_history_; }
  DebugLogFile& debug_log_file() { return debug_log_file_; }
  // Why the history log of --log-history could not be opened; empty when it
  // was, or when none was asked for.
  const std::string& history_log_error() const { return history_log_error_; }
  AutoTuning& auto_tuning() { return auto_tuning_; }
  LookupTableDownload& lookup_tables() { return lookup_tables_; }
  AccessLevel& access_level() { return *access_level_; }
  DsoRecorder& dso() { return dso_; }
  FastChart& fast_chart() { return fast_chart_; }
  FirmwareUpdate& firmware_update() { return firmware_update_; }
  Telemetry& telemetry() { return telemetry_; }
  // The maker access code as stored in the user's settings (a salted hash,
  // empty for the default); set before start().
  void set_access_code_hash(std::string hash);
  // Takes the user's settings file into use, before start(): the stored
  // access code, and the link fields remembered by "Set and Reconnect", which
  // start() puts into the fields before the command line overrides them.
  void use_settings(SettingsStore& settings);
  // A path the user chose in the file dialog that a button opened.
  void file_chosen(std::string_view button, const std::string& path);

 private:
  // Start-up names the remembered link settings it uses.
  void say_which_link_settings_are_used(const std::string& remembered);
  void start_telemetry();
  CycleHooks make_cycle_hooks(const HookOverrides& overrides);
  void build_window_controls();
  void wire_subsystems();
  // A tick of timer_com: the service cycle, then telemetry's look at it.
  void timer_com_Tick();
  // What the two other timers do on a tick.
  void timer_ChartRun_Tick();
  void timer_SaveMoniData_Tick();

  Clock& clock_;
  EventLoop loop_;
  FormModel form_;
  LinkState link_;
  // The three periodic timers; their ticks are wired in the constructor.
  Timer& timer_com_;
  Timer& timer_ChartRun_;
  Timer& timer_SaveMoniData_;
  // Shows the link on the form and reads its settings from it.
  LinkPresenter link_presenter_{form_};
  Transactions transactions_;
  UserInput input_;
  ServiceCycle cycle_;
  StartupOptions options_;

  // --- subsystems -------------------------------------------------------------
  // Each subsystem is owned here and wired in wire_subsystems().
  TtyD2xx d2xx_{TtyD2xxOptions{}};
  UsbLink usb_link_{transactions_, d2xx_};
  EthernetLink eth_link_{transactions_};
  LinkSettings link_settings_{form_, link_, timer_com_, usb_link_, eth_link_, "", cycle_.ServiceSWName};
  SerialPortPicker serial_ports_{
      form_,
      {[this](std::vector<std::string> ports) { d2xx_.set_named_ports(std::move(ports)); },
       [this] { link_settings_.ChangeServiceCommunication(); }}};
  ParameterCommands parameter_commands_{form_, transactions_};
  // The parameter system, the settings files and the state displays.
  ParConfig par_config_{form_, link_, parameter_commands_};
  IniConfig ini_config_{form_, par_config_};
  SettingsDump settings_dump_{form_, transactions_, par_config_};
  OptionDisplays option_displays_{form_, cycle_.flags, parameter_commands_};
  DisplayCopyButtons display_copy_buttons_{form_};
  DeviceState device_state_{form_, link_, parameter_commands_};
  StaleValues stale_values_{form_};
  // The converter variant, its presets and the unique id, read per connection.
  HardwareVariant hardware_variant_{form_, parameter_commands_};
  MeasurementPresets measurement_presets_{form_, hardware_variant_.flags()};
  UniqueId unique_id_{form_, transactions_};
  // The direct command page and the device addressing.
  DirectCommands direct_commands_{form_, cycle_.flags, parameter_commands_, settings_dump_};
  AddressAssignment address_assignment_{form_, cycle_.flags, transactions_, usb_link_};
  // PID auto-tuning and lookup-table programs; a copy of tuning results is
  // written as a click on "Write Config" would write it.
  AutoTuning auto_tuning_{form_, cycle_.flags, parameter_commands_,
                          [this] { input_.click("button_WriteConfig"); }};
  LookupTableDownload lookup_tables_{form_, cycle_.flags, parameter_commands_};
  FirmwareUpdate firmware_update_{form_, cycle_.flags, transactions_, timer_com_};
  LiveChart live_chart_{form_, link_,
                        [](std::string_view text) { return current_number_format().parse_double(text); }};
  // The fast recorder with its logger, and the fast chart it feeds.
  DsoRecorder dso_{form_, link_, transactions_};
  FastChart fast_chart_{form_, cycle_.flags, transactions_, dso_.cache()};
  // The monitor history and the debug log file.
  MonitorHistory monitor_history_{form_, link_, par_config_, system_wall_clock(),
                                  [this](std::string_view text) { transactions_.DebugMsg(text); }};
  DebugLogFile debug_log_file_{form_, system_wall_clock(),
                               [this](std::string_view text) { transactions_.DebugMsg(text); }};
  std::string history_log_error_;
  std::unique_ptr<AccessLevel> access_level_;
  SettingsStore* settings_ = nullptr;
  // The TCP command server; it reads the fast recorder's cache.
  RecorderDsoSource dso_source_{dso_.cache()};
  RemoteCommands remote_commands_{RemoteContext{form_, input_, cycle_.flags, link_, transactions_,
                                                par_config_, ini_config_, dso_source_, clock_}};
  RaRoTcpServer raro_tcp_server_{remote_commands_, link_, clock_,
                                 [this](std::string_view text, bool notice) {
                                   transactions_.DebugMsg(text);
                                   if (notice) print_log_line(stderr, LogLevel::kNotice, "remote: " + std::string(text));
                                 },
                                 [this](std::function<void()> action) { loop_.post(std::move(action)); }};
  // Prometheus and MQTT; it reads the labels after each tick.
  Telemetry telemetry_{form_, [](std::string_view text) { print_log_line(stderr, LogLevel::kInfo, text); }};
};

}  // namespace qrm
