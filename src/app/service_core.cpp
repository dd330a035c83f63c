#include "app/service_core.h"

#include "app/remote_setup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "form/status_confirmation.h"
#include "monitor/error_texts.h"
#include "params/catalogue_layout.h"
#include "app/link_settings_memory.h"
#include "app/log_line.h"
#include "app/page_controls.h"
#include "app/telemetry_setup.h"
#include "platform/number_format.h"

namespace qrm {

ServiceCore::ServiceCore(Clock& clock, MultimediaTimer& mm_timer, const HookOverrides& overrides)
    : clock_(clock),
      loop_(clock),
      timer_com_(loop_.add_timer("timer_com", kTimerComInitialPeriodMs, [this] { timer_com_Tick(); })),
      timer_ChartRun_(
          loop_.add_timer("timer_ChartRun", kChartRunPeriodMs, [this] { timer_ChartRun_Tick(); })),
      timer_SaveMoniData_(loop_.add_timer("timer_SaveMoniData", kSaveMoniDataPeriodMs,
                                          [this] { timer_SaveMoniData_Tick(); })),
      transactions_(link_presenter_, link_presenter_, link_, clock, timer_com_),
      input_(form_),
      cycle_(form_, link_, transactions_, timer_com_, mm_timer, make_cycle_hooks(overrides)) {
  build_window_controls();
  cycle_.bind_request_buttons(input_);
  wire_subsystems();
  loop_.set_after_step([this] { form_.publish(); });
}

ServiceCore::~ServiceCore() = default;

void ServiceCore::build_window_controls() {
  form_.window().set_text(kServiceSWName);
  form_.page_set("tabControl1").set_items({std::begin(kMainPages), std::end(kMainPages)});
  form_.label("label_status");
  form_.panel("panel_connect").set_back(colors::kRed);
  form_.combo_box(kConnectionChoice).set_items({"USB", "Ethernet"});
  form_.combo_box("comboBox_FastChartNrOfPoints").set_items({"100", "500", "1000", "2000", "4000", "10000"});
  form_.text_box(kEthernetIpField);
  form_.text_box(kDeviceAddressField).set_text("0");
  form_.text_box(kInitialSpeedField).set_text("57600");
  form_.text_box(kHighSpeedField).set_text("1000000");
  form_.check_box("checkBox_DisableSericeCom");
  build_page_controls(form_);
}

CycleHooks ServiceCore::make_cycle_hooks(const HookOverrides& overrides) {
  // The lambdas only capture this: the subsystems they call are members built
  // after the cycle, and no hook runs before the constructor has finished.
  CycleHooks h;
  // The device links.
  h.FTDI_ComManagement = [this] { usb_link_.FTDI_ComManagement(); };
  h.ETH_ComManagement = [this] { eth_link_.ETH_ComManagement(); };
  h.close_usb_device = [this] { usb_link_.close_device(); };
  h.shutdown_usb = [this] { usb_link_.FTDI_CommError(); };
  h.ChangeServiceCommunication = [this] { link_settings_.ChangeServiceCommunication(); };
  // The parameter walk and the device commands the cycle uses.
  h.PAR_Config = [this](WalkMode mode) { par_config_.PAR_Config(mode); };
  h.PAR_SkippedEntries = [this] { return par_config_.skipped_entries(); };
  h.PAR_LimitedEntries = [this] { return par_config_.limited_entries(); };
  h.PAR_LimitStoreInitialize = [this] { parameter_commands_.PAR_LimitStoreInitialize(); };
  h.PAR_Get_int = [this](std::uint32_t id, std::uint8_t inst, std::int32_t& value) {
    return parameter_commands_.PAR_Get(id, inst, value);
  };
  h.JumpToInternalSTM32BootLoader = [this] { return parameter_commands_.JumpToInternalSTM32BootLoader(); };
  // The live chart samples on its own timer.
  h.ChartInit = [this] {
    live_chart_.ChartInit();
    timer_ChartRun_.start();
  };
  // The direct command page and the device addressing.
  h.ControlEvents = [this] { direct_commands_.ControlEvents(); };
  h.WriteConfig_RackGuard = [this] {
    return address_assignment_.AskIfDeviceAddressShouldBeChangedInHXBSituation();
  };
  // The state displays.
  h.SetStateInfo = [this] {
    device_state_.SetStateInfo();
    stale_values_.follow_link(link_.gbServiceComOK);
  };
  h.ServiceSpecialFunctions = [this] { device_state_.ServiceSpecialFunctions(); };
  h.CalculateMonitorCHxActualOutputPower = [this] { device_state_.CalculateMonitorCHxActualOutputPower(); };
  // The hardware variant and its presets, decided anew on every connection.
  h.ExpObjectRCurrent_Run = [this] { hardware_variant_.ExpObjectRCurrent_Run(); };
  h.ExpTempLoadDefault_FillDropdown = [this] { measurement_presets_.ExpTempLoadDefault_FillDropdown(); };
  h.UpdateUniqueId = [this] { unique_id_.UpdateUniqueId(); };
  h.BootloaderRun = [this] { firmware_update_.BootloaderRun(); };

  // Procedures this version does not have yet: a request for one is answered
  // honestly and dropped.
  h.AutoTune_Run = [this] { auto_tuning_.AutoTune_Run(); };
  h.LUT_Run = [this] { lookup_tables_.LUT_Run(); };
  // The fast recorder and its chart.
  h.FastGraph_Run = [this] { fast_chart_.FastGraph_Run(); };
  h.DSO_Run = [this] { dso_.DSO_Run(); };
  h.Debug_WriteMonitorDataToFile = [this] { debug_log_file_.Debug_WriteMonitorDataToFile(); };
  h.RaRoTCP_Run = [this] { raro_tcp_server_.RaRoTCP_Run(); };

  if (overrides) overrides(h);
  return h;
}

void ServiceCore::timer_com_Tick() {
  if (!telemetry_.enabled()) {
    cycle_.timer_com_Tick();
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  cycle_.timer_com_Tick();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  telemetry_.after_tick({link_.gbServiceComOK, device_state_.state(), transactions_.counts(),
                         dso_.logger().sets_lost_total(), took.count()});
}

void ServiceCore::timer_ChartRun_Tick() {
  live_chart_.GraphFunctions_Run();
  live_chart_.publish();
}

void ServiceCore::timer_SaveMoniData_Tick() { monitor_history_.CSV_SaveMonitorData_Run(); }

void ServiceCore::wire_subsystems() {
  live_chart_.bind(input_);
  fast_chart_.bind(input_);
  input_.on_click("button_DSO_StopLogging", [this] { dso_.logger().DSO_CsvStopLogging(); });
  input_.on_change(kDsoRotationChoice, [this] { dso_.logger().rotation_picked(); });
  // The access levels; the stored code is set again by set_access_code_hash.
  set_access_code_hash({});

  // The device links.
  transactions_.set_usb_port(&usb_link_);
  transactions_.set_eth_port(&eth_link_);
  // A stop (a signal, the window closing) ends a transaction's wait at once,
  // and a long exchange keeps the viewers up to date while it blocks the cycle.
  transactions_.set_stop_request([this] { return loop_.quitting(); });
  link_presenter_.set_busy_publisher(&clock_, [this] { form_.publish(); });
  d2xx_.set_debug_sink([this](std::string_view text) { transactions_.DebugMsg(text); });
  usb_link_.initialise_service = [this] { cycle_.initialise_service(); };
  eth_link_.initialise_service = [this] { cycle_.initialise_service(); };

  // What the walk calls.
  par_config_.GetErrorText = GetErrorText;
  par_config_.MonitorHistory_Add = [this](std::string_view column, std::string_view value) {
    monitor_history_.CSV_SaveMonitorValueToMonitorTable(column, value);
  };
  par_config_.IsSerialNumberEqual = [this] { return option_displays_.IsSerialNumberEqual(); };
  par_config_.ServiceCom_UpdatePbcResxPins = [this] { option_displays_.ServiceCom_UpdatePbcResxPins(); };
  par_config_.ChekAdsSelfTestTriggerButtons = [this] { option_displays_.ChekAdsSelfTestTriggerButtons(); };
  par_config_.ChekSinkFilterResetButton = [this] { option_displays_.ChekSinkFilterResetButton(); };
  option_displays_.ReadIniFile = [this](std::string_view group, std::string_view key, std::string_view def) {
    return ini_config_.ReadIniFile(group, key, def);
  };
  for (const DisplayLineBlock& block : display_layout()) {
    for (std::string_view button : {block.copy_default_text_button, block.copy_alternative_text_button,
                                    block.copy_startup_text_button}) {
      input_.on_click(button, [this, button] { display_copy_buttons_.click(button); });
    }
  }

  // "Set and Reconnect" takes the link fields over and remembers them for the
  // next start.
  form_.button("button_SetDeviceAddressForServiceCom");
  input_.on_click("button_SetDeviceAddressForServiceCom", [this] {
    // The demo's simulator address is no setting to come back to.
    if (settings_ && !options_.demo) save_link_settings(form_, *settings_);
    link_settings_.ChangeServiceCommunication();
  });

  usb_link_.SetAddressFeature = [this] { address_assignment_.SetAddressFeature(); };
  monitor_history_.bind(input_);
  serial_ports_.bind(input_);
  debug_log_file_.bind(input_);
  input_.on_click("button_ExpertTempLoadDefault",
                  [this] { measurement_presets_.ExpTempLoadDefault_CopySettings(); });
}

const StartupOptions& ServiceCore::start(const std::vector<std::string>& args) {
  cycle_.ServiceSWName = form_.window().text();
  form_.combo_box(kConnectionChoice).set_selected(0);
  form_.combo_box("comboBox_AutoTune_ThermalModelSpeed").set_selected(0);
  const bool forget = std::find(args.begin(), args.end(), "--forget-link") != args.end();
  // Settings the user asked to forget are not used, even when the file
  // could not be changed; the user is told so, or the next run would still
  // connect to the old device without a word.
  std::string not_forgotten;
  if (settings_ && forget && !forget_link_settings(*settings_)) {
    not_forgotten = "--forget-link: the settings file " + settings_->path() + " could not be changed (" +
                    settings_->last_error() + "); this run starts from the default link settings";
  }
  const std::string remembered =
      settings_ && not_forgotten.empty() ? restore_link_settings(form_, *settings_) : std::string();
  options_ = scan_startup_options(args, form_);
  for (const std::string& error : options_.option_errors) transactions_.DebugMsg(error);
  say_which_link_settings_are_used(remembered);
  if (!not_forgotten.empty()) {
    std::fprintf(stderr, "qrm-service: %s\n", not_forgotten.c_str());
    transactions_.DebugMsg(not_forgotten);
  }
  if (!options_.instance.empty()) {
    // Four windows of four devices must be told apart in the task bar.
    cycle_.ServiceSWName = options_.instance + ": " + cycle_.ServiceSWName;
    debug_log_file_.set_instance(options_.instance);
  }
  if (options_.locale) set_current_number_format(NumberFormat::from_locale_name(*options_.locale));
  link_.RaRoTCP_NoUSBDelay = options_.RaRoTCP_NoUSBDelay;
  const RemoteSetup remote = remote_setup(options_);
  raro_tcp_server_.configure(remote.server);
  remote_commands_.configure(remote.commands);
  std::vector<std::string> usb_ports = options_.usb_ports;
  for (std::string& port : usb_ports_from_environment()) usb_ports.push_back(std::move(port));
  serial_ports_.set_startup_ports(usb_ports);
  d2xx_.set_named_ports(std::move(usb_ports));
  link_settings_.set_program_path(args.empty() ? std::string() : args.front());
  if (options_.log_rotate) {
    dso_.logger().set_rotation(*options_.log_rotate);
    monitor_history_.set_rotation(*options_.log_rotate);
  }
  monitor_history_.set_time_format(options_.time_format);
  dso_.logger().set_time_format(options_.time_format);
  if (options_.log_recorder) dso_.log_when_linked(*options_.log_recorder);
  // A service keeps its debug log without anybody pressing "Start Logging".
  if (options_.log_debug) debug_log_file_.open_new_file();
  cycle_.start_after_options();
  if (options_.history_interval) monitor_history_.set_logging_interval_text(*options_.history_interval);
  // Headless mode has no export, so rows logged to a file are not kept too.
  if (options_.log_history) {
    (void)monitor_history_.open_history_log(*options_.log_history, !options_.headless, &history_log_error_);
  }
  timer_SaveMoniData_.start();
  start_telemetry();
  form_.publish();
  return options_;
}

void ServiceCore::start_telemetry() {
  TelemetrySetup setup = telemetry_setup(options_, QRM_VERSION);
  for (const std::string& error : setup.errors) print_log_line(stderr, LogLevel::kError, "telemetry: " + error);
  for (const std::string& warning : setup.warnings)
    print_log_line(stderr, LogLevel::kWarning, "telemetry: " + warning);
  (void)telemetry_.start(std::move(setup.options));
}

void ServiceCore::say_which_link_settings_are_used(const std::string& remembered) {
  // A USB port named on the command line means USB, as "/IP" means Ethernet,
  // whatever was remembered.
  if (!options_.usb_ports.empty() && !options_.ip_given) form_.combo_box(kConnectionChoice).set_selected(0);
  if (remembered.empty()) return;
  const bool overridden = options_.ip_given || !options_.usb_ports.empty();
  const std::string text =
      overridden ? "Remembered link settings (" + remembered +
                       ") partly replaced by the command line; --forget-link clears them"
                 : "Using remembered link settings: " + remembered + " (--forget-link clears them)";
  form_.label("label_status").set_text(text);
  transactions_.DebugMsg(text);
}

void ServiceCore::use_settings(SettingsStore& settings) {
  settings_ = &settings;
  set_access_code_hash(settings.get(kAccessSection, kAccessCodeKey, ""));
  if (auto rows = settings.get_int(kHistorySection, kHistoryMaxRowsKey); rows && *rows > 0) {
    monitor_history_.set_max_rows(static_cast<std::size_t>(*rows));
  }
}

void ServiceCore::file_chosen(std::string_view button, const std::string& path) {
  // An empty path is a cancelled dialog: nothing happened, nothing to confirm.
  Control& status = form_.label("label_status");
  // A failure takes the status line, so an older success never stands there
  // for it.
  const auto report = [&](bool done, std::string_view confirmation, std::string_view failure) {
    if (done)
      confirm_in_status_line(status, confirmation, path);
    else
      report_failure_in_status_line(status, failure, path);
  };
  if (button == "button_ImportConfig") {
    const bool done = ini_config_.ImportIniConfig(path);
    if (!path.empty()) report(done, kConfirmConfigLoadedFrom, kFailedConfigLoadFrom);
  } else if (button == "button_ExportConfig") {
    const bool done = ini_config_.ExportIniConfig(path);
    if (!path.empty()) report(done, kConfirmConfigSavedTo, kFailedConfigSaveTo);
  } else if (button == "button_create_vuparFile") {
    const bool done = settings_dump_.CreateFile_vupar(path);
    if (!path.empty()) report(done, kConfirmDumpSavedTo, kFailedDumpSaveTo);
  } else if (button == "button_LoadHex") {
    firmware_update_.LoadHexFile(path);
  } else if (button == "button_LUT_LoadCSVFile") {
    lookup_tables_.LUT_OpenCSVFile(path);
  } else if (button == "button_ExportLoggedDataToCSV") {
    if (!path.empty()) report(monitor_history_.ExportCSV(path), kConfirmHistorySavedTo, kFailedHistorySaveTo);
  } else if (button == "button_DSO_StartLogging") {
    dso_.logger().DSO_CsvStartLogging(path);
  }
}

void ServiceCore::set_access_code_hash(std::string hash) {
  access_level_ = std::make_unique<AccessLevel>(form_, std::move(hash));
  access_level_->store_upgraded_hash = [this](const std::string& upgraded) {
    if (settings_) (void)settings_->set(kAccessSection, kAccessCodeKey, upgraded);
  };
  access_level_->bind(input_);
}

void ServiceCore::shutdown() {
  // MQTT says "offline" while the process can still say it.
  telemetry_.stop();
  dso_.shutdown();
  cycle_.shutdown();
  form_.publish();
}

}  // namespace qrm
