#include "app/startup_options.h"

#include <charconv>
#include <cctype>
#include <stdexcept>

namespace qrm {

namespace {

// A value that is not a 16-bit unsigned number, as the port conversion of the
// tool refuses it: optional blanks and a sign around decimal digits, nothing else.
std::optional<std::uint16_t> to_uint16(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b < e && text[b] == '+') ++b;
  if (b == e) return std::nullopt;
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
  if (ec != std::errc() || ptr != text.data() + e || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

const std::string& value_after(const std::vector<std::string>& args, std::size_t i) {
  if (i + 1 >= args.size()) throw std::out_of_range("option without value");
  return args[i + 1];
}

}  // namespace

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
        if (auto port = to_uint16(value_after(args, i))) out.RaRoTCP_Port = *port;
      } else if (arg == "/NoUSBDelay") {
        out.RaRoTCP_NoUSBDelay = true;
      } else if (arg == "/USBPort") {
        out.usb_ports.push_back(value_after(args, i));
      } else if (arg == "--headless") {
        out.headless = true;
      } else if (arg == "--demo") {
        out.demo = true;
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
      }
    } catch (const std::exception&) {
      // One bad argument never stops the scan; what it set before stays set.
    }
  }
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
         "  /RaRoTCP_Interface PORT  run the TCP command server on PORT (accepted; the server\n"
         "                      itself is not part of this version yet)\n"
         "  /NoUSBDelay         USB scan and error waits of 1 ms\n"
         "  /USBPort PATH       treat the serial port PATH as an attached USB bridge (repeatable;\n"
         "                      also QRM_USB_PORTS=PATH:PATH...)\n"
         "\n"
         "Program options:\n"
         "  --headless          run without a window; status, message boxes and debug output go\n"
         "                      to standard error; stops on SIGINT, SIGTERM or SIGHUP\n"
         "  --demo              start the built-in simulator and connect to it\n"
         "  --locale NAME       number format to use, e.g. de_DE or en_US (default: from LC_ALL,\n"
         "                      LC_NUMERIC, LANG)\n"
         "  --log-recorder PATH start the real-time recorder logger on the CSV file PATH once the\n"
         "                      link is up; the file replaces PATH when logging stops (on exit)\n"
         "  --forget-link       forget the link settings remembered by \"Set and Reconnect\" (a\n"
         "                      plain start uses them and says so; link options always win)\n"
         "  --set-access-code   read a new maker access code from standard input, store it and exit\n"
         "  --help              show this text\n"
         "  --version           show the version and exit\n";
}

}  // namespace qrm
