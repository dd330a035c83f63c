#pragma once
// Taking over the link settings from the Maintenance fields and reconnecting
// (at start-up and on "Set and Reconnect"), and the window title that names
// the link.

#include <cstdint>
#include <string>

#include "form/form_model.h"
#include "link/ethernet_link.h"
#include "link/link_state.h"
#include "link/usb_link.h"
#include "platform/timer.h"

namespace qrm {

inline constexpr int kTimerComReconnectPeriodMs = 500;

// The program's file name: the path after its last separator.
std::string program_file_name(const std::string& program_path);

class LinkSettings {
 public:
  // program_path is this program's path as started (its file name begins the
  // argument string); ServiceSWName is the window caption as designed.
  LinkSettings(FormModel& form, LinkState& link, Timer& timer_com, UsbLink& usb, EthernetLink& eth,
               std::string program_path, const std::string& ServiceSWName);

  void set_program_path(const std::string& program_path) { program_name_ = program_file_name(program_path); }

  void ChangeServiceCommunication();
  void ChangeSoftwareTitle();

 private:
  FormModel& form_;
  LinkState& link_;
  Timer& timer_com_;
  UsbLink& usb_;
  EthernetLink& eth_;
  std::string program_name_;
  const std::string& ServiceSWName_;
  Control& textBox_DeviceAddressForServiceCom_;
  Control& label_DeviceAddressForServiceCom_;
  Control& comboBox_ServiceSoftware_Connection_;
  Control& label_ServiceSoftware_Connection_;
  Control& textBox_Ethernet_IP_;
  Control& label_Ethernet_IP_;
  Control& textBox_ApplicationArguments_;
  Control& label_status_;
  Control& panel_connect_;
};

}  // namespace qrm
