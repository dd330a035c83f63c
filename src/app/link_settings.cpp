/*
 * Applies the connection fields of the form to the shared LinkState and restarts the connection
 * attempts. ChangeServiceCommunication() stops the timer, drops the old link, copies the edited
 * fields into the labels and the state, and starts the timer again. ChangeSoftwareTitle() reads
 * the state and the address label, so it runs last there; a caller that changes either on its own
 * has to call it again.
 */
#include "app/link_settings.h"

#include <algorithm>
#include <cstdio>

#include "protocol/field_numbers.h"
#include "link/firmware_identity.h"

namespace qrm {

namespace {

constexpr std::int32_t kMaxDeviceAddress = 255;
constexpr std::string_view kEthernetChoice = "Ethernet";
constexpr std::string_view kTitleVersionPart = "          V ";
constexpr std::string_view kTitleEthernetPart = "          Ethernet:   ";
constexpr std::string_view kTitleUsbPart = "          USB:";
constexpr std::string_view kTitleAddressPart = "   #";

}  // namespace

std::string program_file_name(const std::string& program_path) {
  const std::size_t cut = program_path.find_last_of("/\\");
  // Without a separator the whole path is the name; a path that ends in one gives an empty name.
  return cut == std::string::npos ? program_path : program_path.substr(cut + 1);
}

// ServiceSWName is held by reference, so the caller's string must outlive this object.
LinkSettings::LinkSettings(FormModel& form, LinkState& link, Timer& timer_com, UsbLink& usb,
                           EthernetLink& eth, std::string program_path, const std::string& ServiceSWName)
    : form_(form),
      link_(link),
      timer_com_(timer_com),
      usb_(usb),
      eth_(eth),
      program_name_(program_file_name(program_path)),
      ServiceSWName_(ServiceSWName),
      textBox_DeviceAddressForServiceCom_(form.text_box("textBox_DeviceAddressForServiceCom")),
      label_DeviceAddressForServiceCom_(form.label("label_DeviceAddressForServiceCom")),
      comboBox_ServiceSoftware_Connection_(form.combo_box("comboBox_ServiceSoftware_Connection")),
      label_ServiceSoftware_Connection_(form.label("label_ServiceSoftware_Connection")),
      textBox_Ethernet_IP_(form.text_box("textBox_Ethernet_IP")),
      label_Ethernet_IP_(form.label("label_Ethernet_IP")),
      textBox_ApplicationArguments_(form.text_box("textBox_ApplicationArguments")),
      label_status_(form.label("label_status")),
      panel_connect_(form.panel("panel_connect")) {}

void LinkSettings::ChangeServiceCommunication() {
  timer_com_.stop();

  const auto address = parse_int32_field(textBox_DeviceAddressForServiceCom_.text());
  // "300" becomes 255, "-5" becomes 0, and text that is no number gives 0. Address 0 is left out
  // of both the arguments and the title below.
  link_.ServiceSWAddress = address ? std::clamp(*address, 0, kMaxDeviceAddress) : 0;

  link_.FTDI_Connected = false;
  link_.gbServiceComOK = false;
  link_.gbBootloaderComOK = false;
  panel_connect_.set_back(colors::kRed);

  // ConETH still names the link in use until now, since the new choice is read further down.
  // Moving that assignment above this branch would report the error to the wrong link when the
  // user switches kinds.
  if (link_.ConETH)
    eth_.ETH_CommError();
  else
    usb_.FTDI_CommError();

  timer_com_.set_interval(kTimerComReconnectPeriodMs);

  // Shows the address after clamping, which can differ from what was typed.
  label_DeviceAddressForServiceCom_.set_text(std::to_string(link_.ServiceSWAddress));
  label_ServiceSoftware_Connection_.set_text(comboBox_ServiceSoftware_Connection_.selected_text());
  // Compares the label just set, so any choice other than the exact word "Ethernet" means USB.
  link_.ConETH = label_ServiceSoftware_Connection_.text() == kEthernetChoice;
  label_Ethernet_IP_.set_text(textBox_Ethernet_IP_.text());

  std::string arguments = program_name_;
  if (link_.ConETH) arguments += " /IP " + label_Ethernet_IP_.text();
  if (link_.ServiceSWAddress != 0) arguments += " /DevAddr " + std::to_string(link_.ServiceSWAddress);
  textBox_ApplicationArguments_.set_text(arguments);

  timer_com_.start();
  label_status_.set_text(link_.ConETH ? "Connecting Ehernet: ..." : "Scanning USB: ...");

  ChangeSoftwareTitle();
}

void LinkSettings::ChangeSoftwareTitle() {
  std::string title = ServiceSWName_;
  title += kTitleVersionPart;
  title += format_text("%0.2f", kToolVersion);
  if (link_.ConETH) {
    title += kTitleEthernetPart;
    title += label_Ethernet_IP_.text();
  } else if (link_.ServiceSWAddress != 0) {
    // The USB part appears only with an address to follow it, as in "USB:   #5"; USB with address
    // 0 ends the title after the version.
    title += kTitleUsbPart;
  }
  if (link_.ServiceSWAddress != 0) {
    title += kTitleAddressPart;
    title += std::to_string(link_.ServiceSWAddress);
  }
  form_.window().set_text(title);
}

}  // namespace qrm
