/*
 * Turns the simulator's command line into a SimOptions and writes the matching help text. One
 * table of options drives both: the parser looks each argument up there to learn whether it takes
 * a value, then a chain of name comparisons checks the value and stores it, while the help prints
 * the same table under group headings. Numbers pass through two strict parsers that refuse
 * trailing characters and out-of-range values, and the first problem ends parsing with a message
 * for the user.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "platform/help_text.h"
#include "sim/hex_field.h"

namespace qrm::sim {

namespace {

// Accepts plain decimal digits only: from_chars takes no leading space or plus sign, and no minus
// for an unsigned type, and it reports overflow through ec. Comparing p with end refuses "12x". A
// number above max is still left in out, so a caller may use out only after true.
bool parse_uint(const std::string& s, unsigned long long max, unsigned long long& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out, 10);
  return ec == std::errc() && p == end && out <= max;
}

// Both bounds are inclusive. As with parse_uint, out may have changed although the result is
// false.
bool parse_double(const std::string& s, double min, double max, double& out) {
  if (s.empty()) return false;
  std::size_t used = 0;
  try {
    out = std::stod(s, &used);
  } catch (...) {
    // stod throws both when the text holds no number and when the number does not fit a double;
    // either counts as a bad value here.
    return false;
  }
  return used == s.size() && std::isfinite(out) && out >= min && out <= max;
}

// The six words of the unique id: 24 hex digits, dashes between groups allowed.
bool parse_unique_id(std::string s, std::array<std::uint16_t, 6>& out) {
  // Dashes go first, so that the length test counts digits alone: the default id has 29 characters
  // with its five dashes and 24 without.
  std::erase(s, '-');
  if (s.size() != 24 || !is_hex(s)) return false;
  // Each word takes four digits, so word 1 of the default id comes from digits 4 to 7 and is
  // 0x3A4F. The dereference relies on the length and digit checks before it, which also leave out
  // untouched when the text is refused.
  for (std::size_t i = 0; i < 6; ++i) out[i] = static_cast<std::uint16_t>(*hex_field(s, 4 * i, 4));
  return true;
}

// The value field has two uses: the help prints it as the placeholder after the name, and the
// parser reads nullptr as "takes no value".
struct OptionSpec {
  const char* name;
  const char* value;  // nullptr: a flag
  const char* help;
};

// The order here is the order of the help. A new option needs an entry here and a branch in
// parse_sim_options: without the entry it is reported as unknown, and without the branch it is
// accepted but has no effect.
constexpr OptionSpec kOptions[] = {
    {"--listen", "HOST:PORT", "serve TCP on a loopback address (default 127.0.0.1:50000)"},
    {"--pty", nullptr, "serve a pseudo-terminal; its path is printed before \"ready\""},
    {"--pty-link", "PATH", "make a symbolic link PATH to the pseudo-terminal (implies --pty)"},
    {"--address", "N", "device address 0..254 (default 0)"},
    {"--id", "TEXT", "identification string, 20 characters (default \"6270-QRM SW G01     \")"},
    {"--fw-version", "N", "firmware version in hundredths (default 425)"},
    {"--build", "N", "firmware build number (default 1)"},
    {"--device-type", "N", "device type (default 7357)"},
    {"--hw-version", "N", "hardware version in hundredths (default 210)"},
    {"--serial", "N", "serial number (default 12345)"},
    {"--unique-id", "HEX",
     "unique id, 24 hex digits, dashes allowed (default 0012-3A4F-0000-1C2D-0001-00FF)"},
    {"--profile", "NAME",
     "start-up settings: factory (default, outputs off) or demo (channel 1 warms its object to 40 C)"},
    {"--speed", "X", "device time runs X times faster than real time (default 1)"},
    {"--seed", "N", "seed of every random decision (default 1)"},
    {"--erase-time", "MS", "device milliseconds an erase takes (default 2000)"},
    {"--reboot-time", "MS", "device milliseconds the link is down after a reset (default 1000)"},
    {"--fw-after", "N", "firmware version reported after an update (default: the image's)"},
    {"--bl-fail", "STEP", "boot loader refuses STEP: activate|erase|check|start|data:N (repeatable)"},
    {"--bl-drop-rate", "RATE", "chance 0..1 a boot-loader data answer is lost"},
    {"--lut-busy", "RATE", "chance 0..1 that a lookup-table message is answered busy (default 0)"},
    {"--tune-fail-at", "PERCENT", "auto-tuning fails at this progress (default: never)"},
    {"--recorder-pattern", "KIND",
     "what the recorder records: plant (default) or counter (channel c at position p records c*100000+p)"},
    {"--recorder-start", "N", "the recorder's first position 0..65535 (default 0)"},
    {"--drop-rate", "RATE", "chance 0..1 that an answer is not sent"},
    {"--crc-rate", "RATE", "chance 0..1 that an answer's CRC is damaged"},
    {"--seq-rate", "RATE", "chance 0..1 that an answer carries a wrong sequence number"},
    {"--addr-rate", "RATE", "chance 0..1 that an answer carries a wrong address"},
    {"--error-rate", "RATE", "chance 0..1 that an error reply replaces the answer"},
    {"--delay", "MS", "extra delay of every answer in real milliseconds"},
    {"--jitter", "MS", "plus a random delay up to MS"},
    {"--split-rate", "RATE", "chance 0..1 that an answer is written in pieces"},
    {"--garbage-rate", "RATE", "chance 0..1 that junk bytes precede an answer"},
    {"--disconnect-every", "S", "close the TCP connection (pty: a dead line for 1 s) every S real seconds"},
    {"--trace", nullptr, "print every frame in and out with a time stamp"},
    {"--help", nullptr, "show this help"},
    {"--version", nullptr, "show the version"},
};

// The name must be lower case, and an IPv6 address such as ::1 is refused, as is an empty host.
bool is_loopback_host(const std::string& host) { return host == "localhost" || host.rfind("127.", 0) == 0; }

}  // namespace

// The help's groups, each named by its first option; the options follow in
// the order of kOptions.
struct OptionGroup {
  // Must equal a name in kOptions exactly, otherwise the heading is never printed. Moving an
  // option to the front of its group means changing this too.
  std::string_view first;
  std::string_view title;
};
constexpr OptionGroup kOptionGroups[] = {
    {"--listen", "Where it serves:"},
    {"--address", "What device it is:"},
    {"--profile", "How the device behaves:"},
    {"--drop-rate", "Faults on the line (seeded by --seed):"},
    {"--trace", "Program options:"},
};

std::string sim_usage() {
  std::string s = "Usage: qrm-sim [options]\n";
  for (const OptionSpec& o : kOptions) {
    // A heading with a blank line before it goes out just ahead of the option that opens its
    // group.
    for (const OptionGroup& g : kOptionGroups)
      if (g.first == o.name) s.append("\n").append(g.title).append("\n");
    std::string left = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
    // Pads the left column to 26 characters, so with the two spaces added next the help text
    // starts after 28. The test matters because resize would cut off a longer entry.
    if (left.size() < 26) left.resize(26, ' ');
    s += left + "  " + o.help + "\n";
  }
  return wrap_help_text(s);
}

// Returns nullopt on success and the message otherwise. Fields are stored as the arguments are
// read, so after a message out holds a partial result. Options not given keep what out already
// had, and a repeated option generally takes its last value.
std::optional<std::string> parse_sim_options(const std::vector<std::string>& args, SimOptions& out) {
  bool listen_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    // Splits at the first equals sign, so "--id=a=b" gives the name --id and the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& o : kOptions)
      if (name == o.name) spec = &o;
    if (!spec) return "unknown option " + name;
    std::string value;
    if (spec->value) {
      // An empty inline value, as in "--id=", still counts as given and does not consume the next
      // argument. Without an inline value the next argument is taken whatever it looks like, even
      // if it starts with dashes.
      if (inline_value)
        value = *inline_value;
      else if (i + 1 < args.size())
        value = args[++i];
      else
        return name + " needs a value";
    } else if (inline_value) {
      return name + " takes no value";
    }
    const std::string bad = "bad value for " + name + ": " + value;
    unsigned long long u = 0;
    double d = 0;
    // Parses into the scratch d first, so the field changes only when the value is good.
    auto rate = [&](double& field) {
      if (!parse_double(value, 0, 1, d)) return false;
      field = d;
      return true;
    };
    // The field stays in milliseconds, unlike --erase-time and --reboot-time, which are converted
    // to seconds.
    auto ms = [&](double& field) {
      if (!parse_double(value, 0, 1e7, d)) return false;
      field = d;
      return true;
    };
    if (name == "--listen") {
      const auto colon = value.rfind(':');
      if (colon == std::string::npos || !parse_uint(value.substr(colon + 1), 65535, u)) return bad;
      out.listen_host = value.substr(0, colon);
      out.listen_port = static_cast<unsigned>(u);
      if (!is_loopback_host(out.listen_host)) return "--listen serves loopback addresses (127.x.x.x) only";
      listen_given = true;
    } else if (name == "--pty") {
      out.pty = true;
    } else if (name == "--pty-link") {
      if (value.empty()) return bad;
      out.pty_link = value;
      // A link to a pseudo-terminal needs one; serving TCP instead would
      // leave the link missing and the caller talking to nothing.
      out.pty = true;
    } else if (name == "--address") {
      // The limit also protects the narrowing cast: without it 300 would turn into address 44.
      if (!parse_uint(value, 254, u)) return bad;
      out.device.hardware.address = static_cast<std::uint8_t>(u);
    } else if (name == "--id") {
      // A longer text is refused rather than cut, and a shorter one is filled with spaces, so the
      // stored identification has 20 characters: "ABC" gets 17 spaces.
      if (value.size() > 20) return "--id takes at most 20 characters";
      out.device.identification = value;
      out.device.identification.resize(20, ' ');
    } else if (name == "--fw-version") {
      if (!parse_uint(value, 65535, u)) return bad;
      out.device.hardware.firmware_version = static_cast<std::uint16_t>(u);
    } else if (name == "--build") {
      if (!parse_uint(value, 2147483647, u)) return bad;
      out.device.hardware.build_number = static_cast<std::uint32_t>(u);
    } else if (name == "--device-type") {
      if (!parse_uint(value, 65535, u)) return bad;
      out.device.hardware.device_type = static_cast<std::uint32_t>(u);
    } else if (name == "--hw-version") {
      if (!parse_uint(value, 65535, u)) return bad;
      out.device.hardware.hardware_version = static_cast<std::uint32_t>(u);
    } else if (name == "--serial") {
      if (!parse_uint(value, 2147483647, u)) return bad;
      out.device.hardware.serial_number = static_cast<std::uint32_t>(u);
    } else if (name == "--unique-id") {
      if (!parse_unique_id(value, out.device.unique_id)) return bad;
    } else if (name == "--speed") {
      // The lower bound keeps the factor above zero, so device time cannot stand still or run
      // backwards.
      if (!parse_double(value, 0.001, 100000, d)) return bad;
      out.speed = d;
    } else if (name == "--seed") {
      // Every 64-bit value is a valid seed; only overflow inside from_chars can refuse a number
      // here.
      if (!parse_uint(value, ~0ull, u)) return bad;
      out.device.seed = u;
    } else if (name == "--erase-time") {
      // Given in milliseconds but kept in seconds: 2000 becomes 2.0, the default in SimConfig.
      if (!parse_double(value, 0, 1e7, d)) return bad;
      out.device.erase_time_s = d / 1000.0;
    } else if (name == "--reboot-time") {
      if (!parse_double(value, 0, 1e7, d)) return bad;
      out.device.reboot_time_s = d / 1000.0;
    } else if (name == "--fw-after") {
      if (!parse_uint(value, 65535, u)) return bad;
      out.device.firmware_after_update = static_cast<std::uint16_t>(u);
    } else if (name == "--bl-fail") {
      // Each use adds to the faults already set, so several steps can fail in one run. Only the
      // data message number is replaced when given again.
      BootFaults& f = out.device.boot_faults;
      if (value == "activate") {
        f.activate = true;
      } else if (value == "erase") {
        f.erase = true;
      } else if (value == "check") {
        f.check = true;
      } else if (value == "start") {
        // The prefix test must come first, since substr(5) throws on a text shorter than five
        // characters. "data:3" stores 3, and "data:0" is refused.
        f.start = true;
      } else if (value.rfind("data:", 0) == 0 && parse_uint(value.substr(5), 0xFFFFFFFFull, u) && u > 0) {
        f.data_message = static_cast<std::uint32_t>(u);
      } else {
        return bad;
      }
    } else if (name == "--bl-drop-rate") {
      if (!rate(out.faults.bl_drop_rate)) return bad;
    } else if (name == "--lut-busy") {
      if (!rate(out.device.lut_busy_rate)) return bad;
    } else if (name == "--tune-fail-at") {
      // The range stops at 100, so "never" is available only by leaving the option out, which
      // keeps the default of 1000.
      if (!parse_double(value, 0, 100, d)) return bad;
      out.device.tune_fail_at = d;
    } else if (name == "--recorder-pattern") {
      if (value != "plant" && value != "counter") return bad;
      out.device.recorder_counter_pattern = value == "counter";
    } else if (name == "--recorder-start") {
      if (!parse_uint(value, 65535, u)) return bad;
      out.device.recorder_start = static_cast<std::uint16_t>(u);
    } else if (name == "--drop-rate") {
      if (!rate(out.faults.drop_rate)) return bad;
    } else if (name == "--crc-rate") {
      if (!rate(out.faults.crc_rate)) return bad;
    } else if (name == "--seq-rate") {
      if (!rate(out.faults.sequence_rate)) return bad;
    } else if (name == "--addr-rate") {
      if (!rate(out.faults.address_rate)) return bad;
    } else if (name == "--error-rate") {
      if (!rate(out.faults.error_rate)) return bad;
    } else if (name == "--delay") {
      if (!ms(out.faults.delay_ms)) return bad;
    } else if (name == "--jitter") {
      if (!ms(out.faults.jitter_ms)) return bad;
    } else if (name == "--split-rate") {
      if (!rate(out.faults.split_rate)) return bad;
    } else if (name == "--garbage-rate") {
      if (!rate(out.faults.garbage_rate)) return bad;
    } else if (name == "--disconnect-every") {
      // This one is in seconds and is stored without conversion.
      if (!parse_double(value, 0, 1e7, d)) return bad;
      out.faults.disconnect_every_s = d;
    } else if (name == "--profile") {
      if (value == "factory")
        out.device.profile = SimConfig::Profile::Factory;
      else if (value == "demo")
        out.device.profile = SimConfig::Profile::Demo;
      else
        return bad;
    } else if (name == "--trace") {
      out.trace = true;
    } else if (name == "--help") {
      // Parsing goes on after this flag, so a bad option later in the line still returns its
      // message instead of success.
      out.help = true;
    } else if (name == "--version") {
      out.version = true;
    }
  }
  // A pseudo-terminal alone needs no TCP port, so that many simulators can
  // run side by side.
  out.listen = listen_given || !out.pty;
  // Because listen is settled after the loop, the order of --pty and --listen does not matter:
  // given together they serve both.
  return std::nullopt;
}

}  // namespace qrm::sim
