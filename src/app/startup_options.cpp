#include "app/startup_options.h"

#include <charconv>
#include <stdexcept>

#include "remote/listen_endpoint.h"

namespace qrm {

namespace {

const std::string& value_after(const std::vector<std::string>& args, std::size_t i) {
  if (i + 1 >= args.size()) throw std::out_of_range("option without value");
  return args[i + 1];
}

std::optional<std::int32_t> to_int32(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<int> to_channel(std::string_view text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  return std::nullopt;
}

constexpr StartupOptionSpec kStartupOptions[] = {
    {"/IP", true},
    {"/DevAddr", true},
    {"/LoSpeed", true},
    {"/HiSpeed", true},
    {"/Speed", true},
    {"/RaRoTCP_Interface", true},
    {"/NoUSBDelay", false},
    {"/USBPort", true},
    {"--headless", false},
    {"--demo", false},
    {"--watch", false},
    {"--help", false},
    {"-h", false},
    {"--version", false},
    {"--set-access-code", false},
    {"--forget-link", false},
    {"--locale", true},
    {"--log-recorder", true},
    {"--log-history", true},
    {"--history-interval", true},
    {"--metrics", true},
    {"--mqtt", true},
    {"--mqtt-prefix", true},
    {"--mqtt-interval", true},
    {"--mqtt-user", true},
    {"--mqtt-password-file", true},
    {"--mqtt-tls-ca", true},
    {"--lut-download", true},
    {"--lut-start", true},
    {"--auto-tune", true},
    {"--tune-model", true},
    {"--auto-tune-copy", false},
    {"--update-firmware", true},
};

}  // namespace

std::span<const StartupOptionSpec> startup_option_specs() { return kStartupOptions; }

const StartupOptionSpec* find_startup_option(std::string_view name) {
  for (const StartupOptionSpec& spec : kStartupOptions) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::optional<StartupOptions::LutStart> parse_lut_start(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  StartupOptions::LutStart out;
  const auto channel = to_channel(text.substr(0, first));
  const auto table =
      to_int32(text.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
  if (!channel || !table) return std::nullopt;
  out.channel = *channel;
  out.table_id = *table;
  if (second != std::string_view::npos) {
    const auto repetitions = to_int32(text.substr(second + 1));
    if (!repetitions || *repetitions < 0) return std::nullopt;
    out.repetitions = *repetitions;
  }
  return out;
}

StartupOptions scan_startup_options(const std::vector<std::string>& args, FormModel& form) {
  StartupOptions out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    try {
      if (arg == "/IP") {
        form.text_box(kEthernetIpField).set_text(value_after(args, i));
        form.combo_box(kConnectionChoice).set_selected(1);
        out.ip_given = true;
      } else if (arg == "/DevAddr") {
        form.text_box(kDeviceAddressField).set_text(value_after(args, i));
      } else if (arg == "/LoSpeed") {
        form.text_box(kInitialSpeedField).set_text(value_after(args, i));
      } else if (arg == "/HiSpeed") {
        form.text_box(kHighSpeedField).set_text(value_after(args, i));
      } else if (arg == "/Speed") {
        const std::string& speed = value_after(args, i);
        form.text_box(kInitialSpeedField).set_text(speed);
        form.text_box(kHighSpeedField).set_text(speed);
      } else if (arg == "/RaRoTCP_Interface") {
        out.RaRoTCP_Enabled = true;
        if (auto endpoint = parse_listen_endpoint(value_after(args, i))) {
          out.RaRoTCP_Port = endpoint->port;
          if (!endpoint->host.empty()) out.RaRoTCP_Host = endpoint->host;
        }
      } else if (arg == "/NoUSBDelay") {
        out.RaRoTCP_NoUSBDelay = true;
      } else if (arg == "/USBPort") {
        out.usb_ports.push_back(value_after(args, i));
      } else if (arg == "--headless") {
        out.headless = true;
      } else if (arg == "--demo") {
        out.demo = true;
      } else if (arg == "--watch") {
        out.watch = true;
      } else if (arg == "--help" || arg == "-h") {
        out.help = true;
      } else if (arg == "--set-access-code") {
        out.set_access_code = true;
      } else if (arg == "--forget-link") {
        out.forget_link = true;
      } else if (arg == "--locale") {
        out.locale = value_after(args, i);
      } else if (arg == "--log-recorder") {
        out.log_recorder = value_after(args, i);
      } else if (arg == "--log-history") {
        out.log_history = value_after(args, i);
      } else if (arg == "--history-interval") {
        out.history_interval = value_after(args, i);
      } else if (arg == "--metrics") {
        out.metrics = value_after(args, i);
      } else if (arg == "--mqtt") {
        out.mqtt = value_after(args, i);
      } else if (arg == "--mqtt-prefix") {
        out.mqtt_prefix = value_after(args, i);
      } else if (arg == "--mqtt-interval") {
        out.mqtt_interval = value_after(args, i);
      } else if (arg == "--mqtt-user") {
        out.mqtt_user = value_after(args, i);
      } else if (arg == "--mqtt-password-file") {
        out.mqtt_password_file = value_after(args, i);
      } else if (arg == "--mqtt-tls-ca") {
        out.mqtt_tls_ca = value_after(args, i);
      } else if (arg == "--lut-download") {
        out.lut_download = value_after(args, i);
      } else if (arg == "--lut-start") {
        const std::string& value = value_after(args, i);
        out.lut_start = parse_lut_start(value);
        if (!out.lut_start)
          out.procedure_option_errors.push_back("--lut-start wants CH:TABLE[:REPETITIONS], not '" + value +
                                                "'");
      } else if (arg == "--auto-tune") {
        const std::string& value = value_after(args, i);
        out.auto_tune_channel = to_channel(value);
        if (!out.auto_tune_channel)
          out.procedure_option_errors.push_back("--auto-tune wants channel 1 or 2, not '" + value + "'");
      } else if (arg == "--tune-model") {
        const std::string& value = value_after(args, i);
        if (value == "fast" || value == "slow")
          out.tune_model = value == "slow" ? 1 : 0;
        else
          out.procedure_option_errors.push_back("--tune-model wants fast or slow, not '" + value + "'");
      } else if (arg == "--auto-tune-copy") {
        out.auto_tune_copy = true;
      } else if (arg == "--update-firmware") {
        out.update_firmware = value_after(args, i);
      }
    } catch (const std::exception&) {
      // One bad argument never stops the scan; what it set before stays set.
      if (arg.starts_with("--lut-") || arg.starts_with("--auto-tune") || arg == "--tune-model" ||
          arg == "--update-firmware")
        out.procedure_option_errors.push_back(arg + " wants a value");
    }
  }
  if (out.lut_start && !out.lut_download)
    out.procedure_option_errors.push_back("--lut-start needs --lut-download FILE");
  if (out.auto_tune_copy && !out.auto_tune_channel)
    out.procedure_option_errors.push_back("--auto-tune-copy needs --auto-tune CH");
  if (out.lut_download && out.auto_tune_channel)
    out.procedure_option_errors.push_back("--lut-download and --auto-tune are separate runs");
  if (out.update_firmware && (out.lut_download || out.auto_tune_channel))
    out.procedure_option_errors.push_back("--update-firmware is a run of its own");
  return out;
}

std::string startup_options_help() {
  return "Usage: qrm-service [options]\n"
         "\n"
         "Device link options:\n"
         "  /IP HOST            connect over Ethernet to HOST (port 50000; HOST:PORT also accepted)\n"
         "  /DevAddr N          device address 0 to 255 (default 0)\n"
         "  /LoSpeed BAUD       initial USB baud rate (default 57600)\n"
         "  /HiSpeed BAUD       USB baud rate after the switch (default 1000000)\n"
         "  /Speed BAUD         both USB baud rates (no switch)\n"
         "  /RaRoTCP_Interface PORT  run the TCP command server on 127.0.0.1:PORT (this machine only;\n"
         "                      see docs/remote-protocol.md)\n"
         "  /RaRoTCP_Interface HOST:PORT  the same on the address HOST ([V6]:PORT for IPv6); whoever\n"
         "                      reaches it can control the device\n"
         "  /NoUSBDelay         USB scan and error waits of 1 ms\n"
         "  /USBPort PATH       treat the serial port PATH as an attached USB bridge (repeatable;\n"
         "                      also QRM_USB_PORTS=PATH:PATH...)\n"
         "\n"
         "Program options:\n"
         "  --headless          run without a window; status, message boxes and debug output go\n"
         "                      to standard error; stops on SIGINT, SIGTERM or SIGHUP\n"
         "  --demo              start the built-in simulator and connect to it\n"
         "  --watch             headless: print one line a second with the device status and both\n"
         "                      channels' object temperature, current and voltage\n"
         "  --locale NAME       number format to use, e.g. de_DE or en_US (default: from LC_ALL,\n"
         "                      LC_NUMERIC, LANG)\n"
         "  --log-recorder PATH start the real-time recorder logger on the CSV file PATH once the\n"
         "                      link is up (a new file grows as the lines come; an existing PATH\n"
         "                      is replaced when logging stops, on exit at the latest)\n"
         "  --log-history PATH  append every monitor history row to the CSV file PATH as it is\n"
         "                      taken (normal-export columns; a new file starts with the header\n"
         "                      line); headless mode then keeps no rows in memory\n"
         "  --history-interval SECONDS  monitor history interval in whole seconds (default 1)\n"
         "  --forget-link       forget the link settings remembered by \"Set and Reconnect\" (a\n"
         "                      plain start uses them and says so; link options always win)\n"
         "  --set-access-code   read a new maker access code from standard input, store it and exit\n"
         "  --help              show this text\n"
         "  --version           show the version and exit\n"
         "\n"
         "Telemetry (see docs/telemetry.md):\n"
         "  --metrics [HOST:]PORT  serve the Monitor page's values for Prometheus at\n"
         "                      http://HOST:PORT/metrics; PORT alone: on 127.0.0.1 only\n"
         "  --mqtt HOST[:PORT]  publish the values to the MQTT broker HOST (port 1883,\n"
         "                      8883 with TLS)\n"
         "  --mqtt-prefix PREFIX  topic prefix (default qrm/SERIAL)\n"
         "  --mqtt-interval SECONDS  seconds between two publications (default 1)\n"
         "  --mqtt-user USER    log in to the broker as USER\n"
         "  --mqtt-password-file FILE  the broker password, the first line of FILE\n"
         "  --mqtt-tls-ca FILE  connect with TLS, checking the broker against the CA FILE\n"
         "\n"
         "Procedure runs (without a window, as with --headless: connect, run, print progress on\n"
         "standard error and exit with 0 on success, 1 when the procedure fails, 2 for wrong\n"
         "options, 3 when no device answers within 30 s):\n"
         "  --lut-download FILE load a lookup-table CSV file and download it; exits 0 on\n"
         "                      \"Download Successful\"\n"
         "  --lut-start CH:TABLE[:REPETITIONS]  after the download, start sub table TABLE on\n"
         "                      channel CH (1 or 2), its repetition field REPETITIONS times\n"
         "  --auto-tune CH      run a PID auto-tuning on channel CH (1 or 2); exits 0 on\n"
         "                      \"Success. Tuning Complete!\" and prints the results\n"
         "  --tune-model fast|slow  thermal model speed of the tuning run (default fast)\n"
         "  --auto-tune-copy    then copy the recommended values into the channel's settings and\n"
         "                      write them to the device\n"
         "  --update-firmware FILE.hex  update the device's firmware through its boot loader:\n"
         "                      progress in percent, then the version the restarted device\n"
         "                      reports; exits 0 once it is back in normal service, 4 when it is\n"
         "                      not back in normal service within 30 s\n";
}

}  // namespace qrm
