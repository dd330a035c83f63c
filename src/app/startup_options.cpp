/*
 * Turns the command line into a StartupOptions value and writes the device address, host and
 * speeds into the form's fields. One pass goes over the arguments: a table tells whether an option
 * takes a value, and a branch for its name stores it. Mistakes are collected as texts in two
 * lists, one for options in general and one for the procedure runs, and the scan carries on past
 * them. A second pass then checks whether the procedure options fit together. The instance name
 * can also be read on its own, without a form.
 */
#include "app/startup_options.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/help_text.h"
#include "remote/listen_endpoint.h"

namespace qrm {

namespace {

// Throws when the option is the last argument; scan_startup_options catches this for each
// argument, so the branches need no check of their own. The result refers into args and is taken
// whatever it looks like, even if it begins with dashes.
const std::string& value_after(const std::vector<std::string>& args, std::size_t i) {
  if (i + 1 >= args.size()) throw std::out_of_range("option without value");
  return args[i + 1];
}

std::optional<std::int32_t> to_int32(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  // std::from_chars does not accept a leading plus sign, so it is taken off first. Removing a
  // prefix leaves the end of the text where it was, so the end pointer stays valid.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text has to be the number: "12x", an empty text, a lone "+" and 2147483648, which is
  // one too large, are all refused.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Compares the text itself, so "01" and "+1" are refused as well as "3".
std::optional<int> to_channel(std::string_view text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  return std::nullopt;
}

// The second value says whether the next argument belongs to the option. The scan uses it to
// report a missing value and to avoid reporting a value as an unknown option. A new option needs a
// row here and a branch in scan_startup_options: without the row a "--" option is reported as
// unknown, without the branch it is accepted and does nothing.
constexpr StartupOptionSpec kStartupOptions[] = {
    {"/IP", true},
    {"/DevAddr", true},
    {"/LoSpeed", true},
    {"/HiSpeed", true},
    {"/Speed", true},
    {"/RaRoTCP_Interface", true},
    {"--remote-files", true},
    {"--remote-token-file", true},
    {"--remote-idle", true},
    {"--remote-numbers", true},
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
    {"--instance", true},
    {"--options-file", true},
    {"--log-debug", false},
    {"--verbose", false},
    {"--locale", true},
    {"--log-recorder", true},
    {"--log-history", true},
    {"--log-rotate", true},
    {"--time-format", true},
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
    {"--expect-version", true},
    {"--reset-device", false},
    {"--result-json", true},
};

// The options of the procedure runs. A run is one of the procedures; the
// others go with one of the runs named beside them ("*": with any run).
struct ProcedureOption {
  std::string_view name;
  bool is_run;
  // The wording of the requirement for the error message; it is not used for the check itself, so
  // it must be kept in step with the names in needs.
  std::string_view needs_text;
  // One match is enough. Slots left empty are skipped by the check.
  std::string_view needs[2];
};
// The order of the rows is also the order in which conflicting runs and unmet needs are named in
// the messages, whatever the order on the command line.
constexpr ProcedureOption kProcedureOptions[] = {
    {"--lut-download", true, "", {}},
    {"--auto-tune", true, "", {}},
    {"--update-firmware", true, "", {}},
    {"--reset-device", true, "", {}},
    {"--lut-start", false, "--lut-download FILE", {"--lut-download"}},
    {"--tune-model", false, "--auto-tune CH", {"--auto-tune"}},
    {"--auto-tune-copy", false, "--auto-tune CH", {"--auto-tune"}},
    {"--expect-version", false, "--update-firmware FILE.hex or --reset-device",
     {"--update-firmware", "--reset-device"}},
    {"--result-json", false, "a procedure run", {"*"}},
};

// Returns null for a name that is no procedure option, which is also how is_procedure_option
// decides.
const ProcedureOption* find_procedure_option(std::string_view name) {
  for (const ProcedureOption& p : kProcedureOptions)
    if (p.name == name) return &p;
  return nullptr;
}

// Given twice, with what it needs, one run at a time.
void check_procedure_options(const std::vector<std::string>& args, std::vector<std::string>& errors) {
  std::vector<std::string_view> given;
  // Starts at 1 because args[0] is the program path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const ProcedureOption* p = find_procedure_option(args[i]);
    if (p == nullptr) continue;
    if (std::find(given.begin(), given.end(), p->name) != given.end()) {
      // Counts the earlier occurrences so that a repeated option is reported once. At the second
      // "--reset-device" the count is 1 and the error is added; at the third it is 2 and nothing
      // more is said.
      if (std::count(args.begin() + 1, args.begin() + static_cast<long>(i), args[i]) == 1)
        errors.push_back(std::string(p->name) + " is given more than once");
      continue;
    }
    given.push_back(p->name);
  }
  const auto has = [&](std::string_view name) { return std::find(given.begin(), given.end(), name) != given.end(); };
  std::vector<std::string_view> runs;
  for (const ProcedureOption& p : kProcedureOptions)
    if (p.is_run && has(p.name)) runs.push_back(p.name);
  if (runs.size() > 1) {
    std::string text;
    // Joins the names as a sentence would: two runs give "--lut-download and --auto-tune", three
    // give "--lut-download, --auto-tune and --update-firmware".
    for (std::size_t i = 0; i < runs.size(); ++i)
      text += std::string(i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + std::string(runs[i]);
    errors.push_back(text + " are separate runs: one procedure per run");
  }
  for (const ProcedureOption& p : kProcedureOptions) {
    if (p.is_run || !has(p.name)) continue;
    bool met = false;
    // "--expect-version" together with "--reset-device" is met through the second name although
    // the first is not given. "--result-json" has "*", so it is met as soon as one run is present;
    // alone it is reported as needing a procedure run.
    for (std::string_view need : p.needs) met = met || (need == "*" ? !runs.empty() : !need.empty() && has(need));
    if (!met) errors.push_back(std::string(p.name) + " needs " + std::string(p.needs_text));
  }
}

}  // namespace

// The span refers to the static table, so it stays valid for the life of the program.
std::span<const StartupOptionSpec> startup_option_specs() { return kStartupOptions; }

// The match is exact and case-sensitive, and a value joined on with an equals sign is not split
// off: "--locale=de_DE" finds nothing. The pointer leads into the static table; null means
// unknown.
const StartupOptionSpec* find_startup_option(std::string_view name) {
  for (const StartupOptionSpec& spec : kStartupOptions) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

bool valid_instance_name(std::string_view name) {
  if (name.empty() || name.size() > kInstanceNameMax) return false;
  for (const char c : name) {
    // The ranges are spelled out instead of using isalpha, so the answer does not depend on the
    // locale. Dots, slashes and blanks are refused, so a name cannot hold a path separator or
    // climb to a parent directory.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

// An empty result means either that no instance was asked for or that the option was wrong, so the
// caller has to look at error to tell the two apart. error is emptied first and thus holds only
// the outcome of this call.
std::string instance_from_args(const std::vector<std::string>& args, std::string& error) {
  std::optional<std::string> instance;
  error.clear();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--instance") continue;
    if (i + 1 >= args.size()) {
      error = "--instance wants a name";
      return {};
    }
    // A later occurrence replaces an earlier one, and only the last name is checked: "--instance
    // a/b --instance lab" gives "lab" without an error. Stepping i past the value keeps it from
    // being read as an option.
    instance = args[++i];
  }
  if (!instance) return {};
  if (!valid_instance_name(*instance)) {
    error = "--instance wants a name of letters, digits, '-' and '_' (at most " +
            std::to_string(kInstanceNameMax) + "), not '" + *instance + "'";
    return {};
  }
  return *instance;
}

bool is_procedure_option(std::string_view name) { return find_procedure_option(name) != nullptr; }

std::optional<std::uint32_t> parse_firmware_version(std::string_view text) {
  const std::size_t dot = text.find('.');
  // There must be at least one digit before the point and exactly two characters after it: "1.05"
  // has its point at index 1 and a length of 4, which fits, while "1.5", "1.050" and ".05" do not.
  if (dot == std::string_view::npos || dot == 0 || text.size() != dot + 3) return std::nullopt;
  const auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Checked before the arithmetic below, which takes the two characters after the point to be
  // digits.
  if (!digits(text.substr(0, dot)) || !digits(text.substr(dot + 1))) return std::nullopt;
  std::uint32_t whole = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + dot, whole);
  // A whole part too long for 32 bits fails in from_chars; the limit of 655 then keeps the result
  // at 65599 or below.
  if (ec != std::errc() || ptr != text.data() + dot || whole > 655) return std::nullopt;
  // The version becomes hundredths: "1.05" gives 1 * 100 + 0 * 10 + 5 = 105, and "2.10" gives 210.
  return whole * 100 + static_cast<std::uint32_t>((text[dot + 1] - '0') * 10 + (text[dot + 2] - '0'));
}

std::optional<StartupOptions::LutStart> parse_lut_start(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  // Looks for an optional second colon. For "2:7:3" the colons are at 1 and 3, so the table is the
  // one character from index 2, "7", and the repetitions are "3". For "1:5" there is no second
  // colon and the table is all the rest.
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
    // A trailing colon is refused because the text after it is empty, and so is "1:5:3:4", where
    // "3:4" is not one number. Without the third part, repetitions keeps the default of LutStart.
    if (!repetitions || *repetitions < 0) return std::nullopt;
    out.repetitions = *repetitions;
  }
  return out;
}

// Apart from the returned options this changes the form, so the order of the arguments matters
// there: a later "/Speed" overwrites an earlier "/LoSpeed", and the other way round. Options that
// hold a single value likewise keep the last one given.
StartupOptions scan_startup_options(const std::vector<std::string>& args, FormModel& form) {
  StartupOptions out;
  bool is_value = false;  // args[i] is the value of the option before it
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const StartupOptionSpec* spec = find_startup_option(arg);
    // Our own options are checked, so a typing mistake is not a silent run
    // without what was asked for; unknown device options ("/...") stay
    // ignored as the tool always has. A value is not an option name, even
    // when it looks like one ("--log-history --x.csv").
    if (i > 0 && !is_value && arg.starts_with("--")) {
      // With "--locale" as the last argument the missing value is reported here; the branch below
      // then throws and leaves the locale as it was.
      if (!spec)
        out.option_errors.push_back("unknown option " + arg + "; see --help");
      else if (spec->takes_value && i + 1 >= args.size())
        out.option_errors.push_back("option " + arg + " wants a value; see --help");
    }
    // Set after the check above, so it describes this argument to the next round. The program path
    // never counts as an option, even if it were spelled like one.
    is_value = i > 0 && spec && spec->takes_value;
    try {
      if (arg == "/IP") {
        // The value is fetched before anything is set, so "/IP" without a host changes neither the
        // address field, nor the connection choice, nor ip_given.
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
          // A port alone comes with an empty host, and the default in RaRoTCP_Host then stays.
          if (!endpoint->host.empty()) out.RaRoTCP_Host = endpoint->host;
        }
      } else if (arg == "--remote-files") {
        out.remote_files = value_after(args, i);
      } else if (arg == "--remote-token-file") {
        out.remote_token_file = value_after(args, i);
      } else if (arg == "--remote-idle") {
        // Kept as text, like the other intervals: a value that is not a number brings no error
        // from this scan.
        out.remote_idle = value_after(args, i);
      } else if (arg == "--remote-numbers") {
        out.remote_numbers = value_after(args, i);
      } else if (arg == "/NoUSBDelay") {
        out.RaRoTCP_NoUSBDelay = true;
      } else if (arg == "/USBPort") {
        // Adds to the list instead of replacing it, so repeated "/USBPort" options all count, in
        // the order given.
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
      } else if (arg == "--instance") {
        // Checked before anything starts (a bad name ends the program); the
        // scan keeps only a valid one.
        const std::string& name = value_after(args, i);
        if (valid_instance_name(name)) out.instance = name;
      } else if (arg == "--options-file") {
        // Its lines were put in front of the command line before the scan.
        (void)value_after(args, i);
      } else if (arg == "--log-debug") {
        out.log_debug = true;
      } else if (arg == "--verbose") {
        out.verbose = true;
      } else if (arg == "--locale") {
        out.locale = value_after(args, i);
      } else if (arg == "--log-recorder") {
        out.log_recorder = value_after(args, i);
      } else if (arg == "--log-history") {
        out.log_history = value_after(args, i);
      } else if (arg == "--log-rotate") {
        const std::string& value = value_after(args, i);
        // The result is assigned before it is tested, so a bad value also discards the setting of
        // an earlier "--log-rotate". "--time-format" below differs: there a bad value leaves the
        // earlier format in place.
        out.log_rotate = parse_log_rotation(value);
        if (!out.log_rotate)
          out.option_errors.push_back("--log-rotate wants a SIZE of at least 1k (100k, 50M, 1G), hourly, daily "
                                      "or none, not '" + value + "'; see --help");
      } else if (arg == "--time-format") {
        const std::string& value = value_after(args, i);
        if (const auto format = parse_time_format(value))
          out.time_format = *format;
        else
          out.option_errors.push_back("--time-format wants local or iso, not '" + value + "'; see --help");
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
        // A value that cannot be parsed leaves this empty and adds an error, so both ways of
        // looking at it agree. The same holds for "--auto-tune" and "--expect-version".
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
        // Only these two words are accepted; slow is stored as 1 and fast as 0, and on another
        // word tune_model is not touched.
        if (value == "fast" || value == "slow")
          out.tune_model = value == "slow" ? 1 : 0;
        else
          out.procedure_option_errors.push_back("--tune-model wants fast or slow, not '" + value + "'");
      } else if (arg == "--auto-tune-copy") {
        out.auto_tune_copy = true;
      } else if (arg == "--update-firmware") {
        out.update_firmware = value_after(args, i);
      } else if (arg == "--expect-version") {
        const std::string& value = value_after(args, i);
        out.expect_version = parse_firmware_version(value);
        if (!out.expect_version)
          out.procedure_option_errors.push_back("--expect-version wants a version X.YY, not '" + value + "'");
      } else if (arg == "--reset-device") {
        out.reset_device = true;
      } else if (arg == "--result-json") {
        out.result_json = value_after(args, i);
      }
    } catch (const std::exception&) {
      // One bad argument never stops the scan; what it set before stays set.
      if (is_procedure_option(arg)) out.procedure_option_errors.push_back(arg + " wants a value");
    }
  }
  // Runs after the loop because an option may stand before the run it belongs to: "--lut-start 1:5
  // --lut-download t.csv" is as good as the reverse. Its messages therefore follow those about
  // single values.
  check_procedure_options(args, out.procedure_option_errors);
  return out;
}

// The text is written by hand and not built from kStartupOptions, so a new option or a changed
// default has to be entered here too. The line breaks in the literals are not final, as
// wrap_help_text sets the width.
std::string startup_options_help() {
  // Wrapped to 80 columns when printed; see platform/help_text.h.
  return wrap_help_text(
      "Usage: qrm-service [options]\n"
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
         "Command server options (with /RaRoTCP_Interface):\n"
         "  --remote-files DIR  \"Import Config\" and \"Export Config\" paths lie within DIR; any\n"
         "                      path leading out of it is refused\n"
         "  --remote-token-file FILE  a client's first request must be >Login|TOKEN with the\n"
         "                      token in FILE (which only its owner may read)\n"
         "  --remote-idle SECONDS  close a client that sent nothing for that long (default 0:\n"
         "                      never)\n"
         "  --remote-numbers locale|invariant  numbers in requests and replies in the window's\n"
         "                      format (default) or with \".\" and no group separators\n"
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
         "  --log-rotate SIZE|hourly|daily  both logs above go on in a new file once a file\n"
         "                      reaches SIZE (100k, 50M, 1G), or at every full hour or day;\n"
         "                      each file is named after PATH with the time of its first line\n"
         "                      (run-20261220-143000.csv) and begins with the header line\n"
         "  --time-format local|iso  times in the recorder and history logs and exports:\n"
         "                      local date and time (default), or ISO 8601 with ms and the\n"
         "                      UTC offset of that instant (2026-12-20T14:30:00.123+01:00)\n"
         "  --history-interval SECONDS  monitor history interval in whole seconds (default 1)\n"
         "  --forget-link       forget the link settings remembered by \"Set and Reconnect\" (a\n"
         "                      plain start uses them and says so; link options always win)\n"
         "  --set-access-code   read a new maker access code from standard input, store it and exit\n"
         "  --help              show this text\n"
         "  --version           show the version and exit\n"
         "\n"
         "Several tools on one machine, and running as a service:\n"
         "  --instance NAME     keep settings, access code, window place and default log\n"
         "                      names of their own for NAME (letters, digits, - and _)\n"
         "  --options-file FILE read options from FILE first, one a line with its value\n"
         "                      (\"/IP 10.0.0.7\"; # comments); the command line wins\n"
         "  --log-debug         start the debug log file at start-up (\"Start Logging\")\n"
         "  --verbose           headless: also print the link panel's colour changes\n"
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
         "Procedure runs (no window; one run at a time; progress on standard error, one\n"
         "summary line on standard output; exit 0 ok, 1 failed, 2 wrong options, 3 no\n"
         "device within 30 s, 4 not back in service, 5 unexpected version, 130/143\n"
         "cancelled by SIGINT/SIGTERM):\n"
         "  --lut-download FILE load a lookup-table CSV file and download it; exits 0\n"
         "                      on \"Download Successful\"\n"
         "  --lut-start CH:TABLE[:REPETITIONS]  after the download, start sub table\n"
         "                      TABLE on channel CH (1 or 2), its repetition field\n"
         "                      REPETITIONS times\n"
         "  --auto-tune CH      run a PID auto-tuning on channel CH (1 or 2); exits 0\n"
         "                      on \"Success. Tuning Complete!\" and prints the results\n"
         "  --tune-model fast|slow  thermal model speed of the tuning (default fast)\n"
         "  --auto-tune-copy    then copy the recommended values into the channel's\n"
         "                      settings and write them to the device\n"
         "  --update-firmware FILE.hex  update the firmware through the boot loader;\n"
         "                      exits 0 once the unit is back in normal service\n"
         "  --expect-version X.YY  with --update-firmware or --reset-device: the unit\n"
         "                      must come back with exactly this version, else exit 5\n"
         "  --reset-device      reset the unit, wait for it to be back in normal\n"
         "                      service (30 s) and print its firmware version\n"
         "  --result-json FILE  write the run's record as one JSON object to FILE\n"
         "                      (\"-\": standard output), replacing the file whole\n");
}

}  // namespace qrm
