/*
 * Fills a choice list with the ports found and turns a selection into a reconnect over USB. List
 * and ports_ are rebuilt together in refresh(), and pick() relies on their fixed offset of one:
 * entry 1 is ports_[0]. The chosen path is kept in picked_, so it outlives a rebuild of the list.
 */
#include "app/serial_port_picker.h"

#include "app/startup_options.h"

namespace qrm {

namespace {

constexpr std::string_view kUsbChoice = "USB";

}  // namespace

std::string serial_port_choice_text(const SerialPortEntry& port) {
  if (port.by_id.empty()) return port.path;
  return port.path + " (" + port.by_id + ")";
}

SerialPortPicker::SerialPortPicker(FormModel& form, Hooks hooks, std::string sysfs_root, std::string dev_root)
    : form_(form),
      hooks_(std::move(hooks)),
      sysfs_root_(std::move(sysfs_root)),
      dev_root_(std::move(dev_root)),
      comboBox_SerialPorts_(form.combo_box(kSerialPortChoice)),
      comboBox_ServiceSoftware_Connection_(form.combo_box(kConnectionChoice)) {
  form_.button(kSerialPortRefresh).set_text("Refresh");
  refresh();
}

void SerialPortPicker::bind(UserInput& input) {
  input.on_click(kSerialPortRefresh, [this] { refresh(); });
  input.on_change(kSerialPortChoice, [this] { pick(comboBox_SerialPorts_.selected()); });
}

// Takes effect at the next refresh(); until then the list shows the ports of the old roots.
void SerialPortPicker::set_roots(std::string sysfs_root, std::string dev_root) {
  sysfs_root_ = std::move(sysfs_root);
  dev_root_ = std::move(dev_root);
}

void SerialPortPicker::refresh() {
  ports_ = list_serial_ports(sysfs_root_, dev_root_);
  // The empty first entry picks nothing, as in every choice list here.
  std::vector<std::string> items{""};
  int selected = 0;
  for (const SerialPortEntry& port : ports_) {
    // The size before the push is the index this port is about to get. A picked port that is gone
    // leaves 0 selected, but picked_ stays, so it is selected again once it is back.
    if (port.path == picked_) selected = static_cast<int>(items.size());
    items.push_back(serial_port_choice_text(port));
  }
  comboBox_SerialPorts_.set_items(std::move(items));
  comboBox_SerialPorts_.set_selected(selected);
}

void SerialPortPicker::pick(int index) {
  if (index < 1 || index > static_cast<int>(ports_.size())) return;
  picked_ = ports_[static_cast<std::size_t>(index - 1)].path;
  // The pick goes first and is not repeated: with A and B named at start, picking B gives B, A.
  // startup_ports_ itself stays unchanged, so an earlier pick does not pile up.
  std::vector<std::string> named{picked_};
  for (const std::string& port : startup_ports_) {
    if (port != picked_) named.push_back(port);
  }
  if (hooks_.set_named_ports) hooks_.set_named_ports(std::move(named));
  // USB, then reconnect: the link starts over on the picked port.
  const auto& choices = comboBox_ServiceSoftware_Connection_.items();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == kUsbChoice) comboBox_ServiceSoftware_Connection_.set_selected(static_cast<int>(i));
  }
  if (hooks_.reconnect) hooks_.reconnect();
}

}  // namespace qrm
