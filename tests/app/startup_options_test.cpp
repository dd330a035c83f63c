/*
 * Runs command lines through scan_startup_options and checks its two outputs: the FormModel, where
 * device options such as /IP land as field texts, and the returned StartupOptions. Element 0 of
 * the argument list is the program path and is not scanned, so the tests put one in front.
 * Mistakes go to two lists: option_errors for general ones such as an unknown name,
 * procedure_option_errors for one-shot runs whose options are wrong or do not fit together. The
 * scan writes into the form, so the table tests build a new one for each case. The last tests hold
 * the option table, the lookup and the help text together.
 */
#include "app/startup_options.h"
#include "platform/help_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qrm {
namespace {

// What the form must hold after the scan. Even the numbers are compared as text, because the scan
// puts the argument into the field as it was typed; connection is the selected index, 0 for USB
// and 1 for Ethernet.
struct Fields {
  std::string ip, address, low, high;
  int connection;
};

// One command line with its full expected result. The name becomes part of the generated test's
// name, so it must be unique and made of letters, digits and underscores only.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;  // after the program path
  Fields fields;
  bool tcp_enabled;
  int tcp_port;
  bool no_usb_delay;
};

class StartupOptionsTest : public ::testing::TestWithParam<OptionCase> {};

// The fields as the window builds them, before the scan.
void prepare(FormModel& form) {
  // The order of these items gives Fields::connection its meaning; swapping them would turn the 1
  // expected after /IP into USB.
  form.combo_box(kConnectionChoice).set_items({"USB", "Ethernet"});
  form.combo_box(kConnectionChoice).set_selected(0);
  // No text is set here, so the field keeps the empty text that kDefaults expects.
  form.text_box(kEthernetIpField);
  form.text_box(kDeviceAddressField).set_text("0");
  form.text_box(kInitialSpeedField).set_text("57600");
  form.text_box(kHighSpeedField).set_text("1000000");
}

TEST_P(StartupOptionsTest, FillsFieldsAndFlags) {
  const OptionCase& c = GetParam();
  FormModel form;
  prepare(form);
  std::vector<std::string> args{"/opt/qrm/qrm-service"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const StartupOptions options = scan_startup_options(args, form);
  EXPECT_EQ(form.text_box(kEthernetIpField).text(), c.fields.ip);
  EXPECT_EQ(form.text_box(kDeviceAddressField).text(), c.fields.address);
  EXPECT_EQ(form.text_box(kInitialSpeedField).text(), c.fields.low);
  EXPECT_EQ(form.text_box(kHighSpeedField).text(), c.fields.high);
  EXPECT_EQ(form.combo_box(kConnectionChoice).selected(), c.fields.connection);
  EXPECT_EQ(options.RaRoTCP_Enabled, c.tcp_enabled);
  EXPECT_EQ(options.RaRoTCP_Port, c.tcp_port);
  EXPECT_EQ(options.RaRoTCP_NoUSBDelay, c.no_usb_delay);
}

// The same values that prepare() writes, with USB selected. Cases that must leave the form alone
// compare against this, so a change in one of the two needs the same change in the other.
const Fields kDefaults{"", "0", "57600", "1000000", 0};

// Each row pins one rule. /Speed 57600 fills both speed fields, so high drops from 1000000 to
// 57600. An absent, non-numeric or too large port (70000 is above 65535) still enables the server,
// with port 0. With "/IP /DevAddr 7" the IP field gets the text "/DevAddr" and selects Ethernet,
// then /DevAddr is read again as an option and takes 7. A device option at the end without its
// value changes nothing and does not undo what came before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOptionsTest,
    ::testing::Values(
        OptionCase{"none", {}, kDefaults, false, 0, false},
        OptionCase{"ip", {"/IP", "10.1.2.3"}, {"10.1.2.3", "0", "57600", "1000000", 1}, false, 0, false},
        OptionCase{"ip_last_without_value", {"/IP"}, kDefaults, false, 0, false},
        OptionCase{"speed_sets_both", {"/Speed", "57600"}, {"", "0", "57600", "57600", 0}, false, 0, false},
        OptionCase{"lo_and_hi",
                   {"/LoSpeed", "9600", "/HiSpeed", "115200"},
                   {"", "0", "9600", "115200", 0},
                   false,
                   0,
                   false},
        OptionCase{"dev_addr_kept_as_text",
                   {"/DevAddr", "300"},
                   {"", "300", "57600", "1000000", 0},
                   false,
                   0,
                   false},
        OptionCase{"tcp_port", {"/RaRoTCP_Interface", "4000"}, kDefaults, true, 4000, false},
        OptionCase{"tcp_port_not_a_number", {"/RaRoTCP_Interface", "abc"}, kDefaults, true, 0, false},
        OptionCase{"tcp_port_out_of_range", {"/RaRoTCP_Interface", "70000"}, kDefaults, true, 0, false},
        OptionCase{"tcp_without_value", {"/RaRoTCP_Interface"}, kDefaults, true, 0, false},
        OptionCase{"no_usb_delay", {"/NoUSBDelay"}, kDefaults, false, 0, true},
        OptionCase{
            "matching_is_case_sensitive", {"/ip", "1.2.3.4", "/nousbdelay"}, kDefaults, false, 0, false},
        // The value is examined as an option in its own turn.
        OptionCase{"value_examined_again",
                   {"/DevAddr", "/NoUSBDelay"},
                   {"", "/NoUSBDelay", "57600", "1000000", 0},
                   false,
                   0,
                   true},
        OptionCase{"value_is_next_option",
                   {"/IP", "/DevAddr", "7"},
                   {"/DevAddr", "7", "57600", "1000000", 1},
                   false,
                   0,
                   false},
        OptionCase{"unknown_ignored", {"--frobnicate", "/Whatever", "x"}, kDefaults, false, 0, false},
        OptionCase{"failure_keeps_earlier", {"/NoUSBDelay", "/Speed"}, kDefaults, false, 0, true}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(StartupOptions, OwnOptionsAndRepeatedUsbPorts) {
  FormModel form;
  prepare(form);
  // The two /USBPort values are collected in the order given; a second one adds a port and does
  // not replace the first.
  const StartupOptions options = scan_startup_options(
      {"qrm-service", "--headless", "--locale", "de_DE", "/USBPort", "/dev/pts/3", "/USBPort", "/tmp/sim"},
      form);
  EXPECT_TRUE(options.headless);
  // Has to be an ASSERT: reading *options.locale from an empty optional is undefined, so the test
  // must stop here if no locale was taken.
  ASSERT_TRUE(options.locale.has_value());
  EXPECT_EQ(*options.locale, "de_DE");
  EXPECT_EQ(options.usb_ports, (std::vector<std::string>{"/dev/pts/3", "/tmp/sim"}));
}

TEST(StartupOptions, LogRecorderTakesItsPathAndIsInTheHelp) {
  FormModel form;
  prepare(form);
  // The path is a single argument, so its space must survive; the scan does not split values into
  // words.
  EXPECT_EQ(scan_startup_options({"qrm-service", "--log-recorder", "lab run.csv"}, form).log_recorder,
            "lab run.csv");
  EXPECT_FALSE(scan_startup_options({"qrm-service", "--log-recorder"}, form).log_recorder)
      << "without its value the option sets nothing";
  EXPECT_NE(startup_options_help().find("--log-recorder PATH"), std::string::npos);
}

TEST(StartupOptions, FirmwareFileIsTakenWhole) {
  FormModel form;
  prepare(form);
  // The bytes C3 28 are not valid UTF-8, since C3 announces a second byte that 28 cannot be. A
  // file name on Linux may hold such bytes, so the path must come back byte for byte, with its
  // spaces and brackets, and not repaired or cut.
  const std::string path = "/data/Firmware V4.26 (final)\xC3\x28.hex";
  EXPECT_EQ(scan_startup_options({"qrm-service", "--update-firmware", path}, form).update_firmware, path);
  EXPECT_FALSE(scan_startup_options({"qrm-service", "--update-firmware"}, form).update_firmware)
      << "no value: nothing to update";
  EXPECT_NE(startup_options_help().find("--update-firmware FILE.hex"), std::string::npos);
}

TEST(StartupOptions, HistoryLogAndIntervalTakeTheirValues) {
  // Both values are kept as text and not judged by the scan: "abc" comes through as an interval
  // without being parsed. An option without its value leaves its optional empty, which differs
  // from an empty string.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> log, interval;
  } cases[] = {
      {{"qrm-service", "--log-history", "/data/run.csv", "--history-interval", "5"}, "/data/run.csv", "5"},
      {{"qrm-service", "--history-interval", "abc"}, std::nullopt, "abc"},
      {{"qrm-service", "--log-history"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    FormModel form;
    prepare(form);
    const StartupOptions options = scan_startup_options(c.args, form);
    EXPECT_EQ(options.log_history, c.log) << c.args.back();
    EXPECT_EQ(options.history_interval, c.interval) << c.args.back();
  }
  for (const char* option : {"--log-history PATH", "--history-interval SECONDS"})
    EXPECT_NE(startup_options_help().find(option), std::string::npos) << option;
}

// One rule for both logs; a value that is no rule stops a headless run
// (an option error) rather than logging days into one file.
TEST(StartupOptions, LogRotateTakesASizeOrHourlyOrDaily) {
  // The rule is an optional so that two cases stay apart: nullopt when no usable rule was given,
  // and a default LogRotation when "none" was asked for. "50M" counts in binary units, 50 << 20 =
  // 52428800 bytes. A refused value leaves nullopt and adds one error, and so does a missing
  // value.
  struct Case {
    std::vector<std::string> args;
    std::optional<LogRotation> rule;
    bool error;
  } cases[] = {
      {{"qrm-service"}, std::nullopt, false},
      {{"qrm-service", "--log-rotate", "50M"}, LogRotation{LogRotationKind::kSize, 50u << 20}, false},
      {{"qrm-service", "--log-rotate", "hourly", "--log-recorder", "r.csv"},
       LogRotation{LogRotationKind::kHourly, 0}, false},
      {{"qrm-service", "--log-rotate", "daily"}, LogRotation{LogRotationKind::kDaily, 0}, false},
      {{"qrm-service", "--log-rotate", "none"}, LogRotation{}, false},
      {{"qrm-service", "--log-rotate", "12"}, std::nullopt, true},
      {{"qrm-service", "--log-rotate", "weekly"}, std::nullopt, true},
      {{"qrm-service", "--log-rotate"}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    FormModel form;
    prepare(form);
    const StartupOptions options = scan_startup_options(c.args, form);
    EXPECT_EQ(options.log_rotate, c.rule) << ::testing::PrintToString(c.args);
    // Only the number of errors is checked, so the wording can change without touching this table.
    EXPECT_EQ(options.option_errors.size(), c.error ? 1u : 0u) << ::testing::PrintToString(c.args);
  }
  EXPECT_NE(startup_options_help().find("--log-rotate SIZE|hourly|daily"), std::string::npos);
}

TEST(StartupOptions, TimeFormatIsLocalOrIsoAndAnyOtherValueIsNamed) {
  // Errors are compared as whole lists, so the wording is fixed here. When the option is repeated
  // the last value wins: iso followed by local ends as local. A refused value such as utc leaves
  // the default kLocal in place.
  struct Case {
    std::vector<std::string> args;
    TimeFormat format;
    std::vector<std::string> errors;
  } cases[] = {
      {{"qrm-service"}, TimeFormat::kLocal, {}},
      {{"qrm-service", "--time-format", "iso"}, TimeFormat::kIso, {}},
      {{"qrm-service", "--time-format", "iso", "--time-format", "local"}, TimeFormat::kLocal, {}},
      {{"qrm-service", "--time-format", "utc"},
       TimeFormat::kLocal,
       {"--time-format wants local or iso, not 'utc'; see --help"}},
      {{"qrm-service", "--time-format"}, TimeFormat::kLocal, {"option --time-format wants a value; see --help"}},
  };
  for (const Case& c : cases) {
    FormModel form;
    prepare(form);
    const StartupOptions options = scan_startup_options(c.args, form);
    EXPECT_EQ(options.time_format, c.format) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options.option_errors, c.errors) << ::testing::PrintToString(c.args);
  }
  EXPECT_NE(startup_options_help().find("--time-format local|iso"), std::string::npos);
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// The value is either a port alone or host:port. The form is not prepared and is shared by the
// three scans, since only the returned options are looked at.
TEST(StartupOptionsRemote, ListensOnLoopbackUnlessAnAddressIsGiven) {
  FormModel form;
  const StartupOptions port_only = scan_startup_options({"qrm", "/RaRoTCP_Interface", "4000"}, form);
  EXPECT_EQ(port_only.RaRoTCP_Host, "127.0.0.1");
  EXPECT_EQ(port_only.RaRoTCP_Port, 4000);
  const StartupOptions with_host = scan_startup_options({"qrm", "/RaRoTCP_Interface", "0.0.0.0:4001"}, form);
  EXPECT_TRUE(with_host.RaRoTCP_Enabled);
  EXPECT_EQ(with_host.RaRoTCP_Host, "0.0.0.0");
  EXPECT_EQ(with_host.RaRoTCP_Port, 4001);
  // A bad value keeps the server enabled on the default address and port 0.
  const StartupOptions bad = scan_startup_options({"qrm", "/RaRoTCP_Interface", "0.0.0.0:x"}, form);
  EXPECT_TRUE(bad.RaRoTCP_Enabled);
  EXPECT_EQ(bad.RaRoTCP_Host, "127.0.0.1");
  EXPECT_EQ(bad.RaRoTCP_Port, 0);
}

TEST(StartupOptionsProcedures, OneShotRunOptionsAndTheirMistakes) {
  // Here only the presence of a mistake counts; the exact texts are pinned in
  // MistakesNameTheOptions.
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // The rows fix these rules. --lut-start is channel:table with an optional :repetitions; table -1
  // is accepted, while channel 3, repetitions -2 and a lone channel are not. A run has one
  // procedure, so --auto-tune, --lut-download, --update-firmware and --reset-device exclude each
  // other in the pairs tried. Helper options need their procedure: --tune-model alone fails, and
  // --expect-version goes with an update or a reset but not with --auto-tune. Giving the same
  // option twice is a mistake too, not a case of the last one winning.
  const Case kCases[] = {
      {{"--lut-download", "t.csv"}, true},
      {{"--lut-download", "t.csv", "--lut-start", "2:7:3"}, true},
      {{"--lut-download", "t.csv", "--lut-start", "1:-1"}, true},
      {{"--lut-start", "1:1"}, false},
      {{"--lut-download", "t.csv", "--lut-start", "3:1"}, false},
      {{"--lut-download", "t.csv", "--lut-start", "1:x"}, false},
      {{"--lut-download", "t.csv", "--lut-start", "1:1:-2"}, false},
      {{"--lut-download", "t.csv", "--lut-start", "1"}, false},
      {{"--lut-download"}, false},
      {{"--auto-tune", "2", "--tune-model", "slow", "--auto-tune-copy"}, true},
      {{"--auto-tune", "0"}, false},
      {{"--auto-tune", "1", "--tune-model", "medium"}, false},
      {{"--auto-tune-copy"}, false},
      {{"--auto-tune", "1", "--lut-download", "t.csv"}, false},
      {{"--update-firmware", "fw.hex"}, true},
      {{"--update-firmware"}, false},
      {{"--update-firmware", "fw.hex", "--auto-tune", "1"}, false},
      {{"--update-firmware", "fw.hex", "--lut-download", "t.csv"}, false},
      {{"--tune-model", "slow"}, false},
      {{"--auto-tune", "1", "--auto-tune", "2"}, false},
      {{"--lut-download", "t.csv", "--lut-download", "u.csv"}, false},
      {{"--auto-tune", "1", "--tune-model", "slow", "--tune-model", "fast"}, false},
      {{"--update-firmware", "fw.hex", "--expect-version", "4.26"}, true},
      {{"--reset-device", "--expect-version", "4.26"}, true},
      {{"--expect-version", "4.26"}, false},
      {{"--auto-tune", "1", "--expect-version", "4.26"}, false},
      {{"--update-firmware", "fw.hex", "--expect-version", "4.2"}, false},
      {{"--update-firmware", "fw.hex", "--expect-version", "v4.26"}, false},
      {{"--update-firmware", "fw.hex", "--expect-version"}, false},
      {{"--reset-device"}, true},
      {{"--reset-device", "--update-firmware", "fw.hex"}, false},
      {{"--auto-tune", "1", "--result-json", "-"}, true},
      {{"--result-json", "out.json"}, false},
  };
  for (const Case& c : kCases) {
    FormModel form;
    std::vector<std::string> args{"qrm-service"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const StartupOptions o = scan_startup_options(args, form);
    EXPECT_EQ(o.procedure_option_errors.empty(), c.ok) << ::testing::PrintToString(c.args);
  }
  FormModel form;
  // --tune-model has no --auto-tune here, which is a mistake of the run, but its value is still
  // stored: slow becomes index 1. Callers therefore have to look at procedure_option_errors before
  // they act on the values.
  const StartupOptions o = scan_startup_options(
      {"qrm-service", "--lut-download", "t.csv", "--lut-start", "2:7:3", "--tune-model", "slow"}, form);
  ASSERT_TRUE(o.lut_start.has_value());
  EXPECT_EQ(o.lut_start->channel, 2);
  EXPECT_EQ(o.lut_start->table_id, 7);
  EXPECT_EQ(o.lut_start->repetitions, 3);
  EXPECT_EQ(o.lut_download, "t.csv");
  EXPECT_EQ(o.tune_model, 1);
  // Repetitions left out stay an empty optional, so a caller can tell "not given" from a number.
  EXPECT_FALSE(parse_lut_start("1:2")->repetitions.has_value());
  // The version is major * 100 + minor: 4.26 gives 4 * 100 + 26 = 426 and 10.05 gives 1005. The
  // minor part needs its two digits, which is why 4.2 is refused above.
  EXPECT_EQ(parse_firmware_version("4.26"), 426u);
  EXPECT_EQ(parse_firmware_version("10.05"), 1005u);
}

TEST(StartupOptionsProcedures, MistakesNameTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The last row names three procedures and still gets one message, not one for each pair. The
  // message has an order of its own: --lut-download comes first although --auto-tune was typed
  // first.
  const Case kCases[] = {
      {{"--tune-model", "slow"}, "--tune-model needs --auto-tune CH"},
      {{"--lut-start", "1:1"}, "--lut-start needs --lut-download FILE"},
      {{"--expect-version", "4.26"}, "--expect-version needs --update-firmware FILE.hex or --reset-device"},
      {{"--auto-tune", "1", "--auto-tune", "2"}, "--auto-tune is given more than once"},
      {{"--auto-tune", "1", "--lut-download", "t.csv", "--reset-device"},
       "--lut-download, --auto-tune and --reset-device are separate runs: one procedure per run"},
  };
  for (const Case& c : kCases) {
    FormModel form;
    std::vector<std::string> args{"qrm-service"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const StartupOptions o = scan_startup_options(args, form);
    // Comparing with a list of one element also proves that no second, follow-on error is
    // reported.
    EXPECT_EQ(o.procedure_option_errors, std::vector<std::string>{c.error}) << ::testing::PrintToString(c.args);
    // Uses the first argument of the row, so each row has to begin with a procedure option.
    EXPECT_TRUE(is_procedure_option(c.args.front()));
  }
  EXPECT_FALSE(is_procedure_option("--headless"));
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// A new option is a row of the table; the help text must name it too.
TEST(StartupOptionTable, EveryOptionIsNamedInTheHelpAndFoundByName) {
  const std::string help = startup_options_help();
  // The loop variable must stay a reference: the lookup below is compared by address, and a copy
  // of the row would never match.
  for (const StartupOptionSpec& spec : startup_option_specs()) {
    SCOPED_TRACE(std::string(spec.name));
    if (spec.name != "-h") {
      // The space after the name keeps a longer option from standing in for a shorter one: without
      // it, --auto-tune would be found inside --auto-tune-copy even if its own help line were
      // gone.
      EXPECT_NE(help.find(std::string(spec.name) + " "), std::string::npos);
    }
    // Compares pointers, not names, so the lookup must return this very row. A second row with the
    // same name would fail here, because one name can lead to only one of them.
    EXPECT_EQ(find_startup_option(spec.name), &spec);
  }
  EXPECT_EQ(find_startup_option("--log-histroy"), nullptr);
  EXPECT_TRUE(find_startup_option("--log-history")->takes_value);
  EXPECT_FALSE(find_startup_option("--headless")->takes_value);
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// A mistyped "--" option or one without its value is named; device options
// stay ignored when unknown, and a value is never taken for an option name.
TEST(StartupOptionTable, UnknownAndValuelessOptionsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> errors;
  };
  // Errors come in command-line order and the scan goes on after the first, so --watsch and
  // --bogus are both named. The form --name=value is not split, hence the whole argument counts as
  // an unknown name. A value that starts with "--" is accepted after an option that takes one, as
  // in "--log-history --odd-name.csv". A plain word such as run.csv is not reported, nor is a
  // device option that is unknown or lacks its value.
  const Case kCases[] = {
      {{"--headless", "--log-history", "run.csv"}, {}},
      {{"--log-histroy", "run.csv"}, {"unknown option --log-histroy; see --help"}},
      {{"--headless", "--locale"}, {"option --locale wants a value; see --help"}},
      {{"--log-history=run.csv"}, {"unknown option --log-history=run.csv; see --help"}},
      {{"/Unknown", "/IP"}, {}},
      {{"/NoSuchDeviceOption", "x"}, {}},
      {{"--log-history", "--odd-name.csv"}, {}},
      {{"/IP", "--headless"}, {}},
      {{"--watsch", "--demo", "--bogus"},
       {"unknown option --watsch; see --help", "unknown option --bogus; see --help"}},
      {{"-h"}, {}},
  };
  for (const Case& c : kCases) {
    FormModel form;
    // Looks like an unknown option on purpose: if the scan began at element 0, each case would get
    // one error too many.
    std::vector<std::string> args{"--program-path-is-never-checked"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(scan_startup_options(args, form).option_errors, c.errors) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

TEST(StartupOptionTable, HelpFitsEightyColumns) {
  // getline removes the line break, so it does not count towards the width. EXPECT lets the loop
  // go on, and each line that is too long is printed.
  std::istringstream help(startup_options_help());
  for (std::string line; std::getline(help, line);) EXPECT_LE(help_columns(line), kHelpWidth) << line;
}

}  // namespace
}  // namespace qrm
