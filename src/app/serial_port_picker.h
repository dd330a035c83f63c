#pragma once
// The serial ports found on this computer, offered on the Maintenance page
// to pick the one the device hangs on. A pick does what "/USBPort PATH" does
// at start: the port is tried first as an attached USB bridge, USB is
// selected and the link starts again on it.

#include <functional>
#include <string>
#include <vector>

#include "form/form_model.h"
#include "form/user_input.h"
#include "link/tty_d2xx.h"

namespace qrm {

inline constexpr const char* kSerialPortChoice = "comboBox_SerialPorts";
inline constexpr const char* kSerialPortRefresh = "button_SerialPortsRefresh";

class SerialPortPicker {
 public:
  struct Hooks {
    // The ports tried first as USB bridges, in this order.
    std::function<void(std::vector<std::string>)> set_named_ports;
    // Takes the link fields over and reconnects ("Set and Reconnect").
    std::function<void()> reconnect;
  };

  SerialPortPicker(FormModel& form, Hooks hooks, std::string sysfs_root = "/sys",
                   std::string dev_root = "/dev");

  void bind(UserInput& input);
  // The ports named at start (command line, environment); a pick goes before them.
  void set_startup_ports(std::vector<std::string> ports) { startup_ports_ = std::move(ports); }
  // Looks for ports again and fills the list; a port still there stays picked.
  void refresh();
  // Another tree to look in (tests).
  void set_roots(std::string sysfs_root, std::string dev_root);

  const std::vector<SerialPortEntry>& ports() const { return ports_; }
  const std::string& picked() const { return picked_; }

 private:
  void pick(int index);

  FormModel& form_;
  Hooks hooks_;
  std::string sysfs_root_;
  std::string dev_root_;
  Control& comboBox_SerialPorts_;
  Control& comboBox_ServiceSoftware_Connection_;
  std::vector<SerialPortEntry> ports_;
  std::vector<std::string> startup_ports_;
  std::string picked_;
};

// What the list shows for a port: its node, and its by-id name where it has one.
std::string serial_port_choice_text(const SerialPortEntry& port);

}  // namespace qrm
