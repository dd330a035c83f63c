#pragma once
// Device addressing: giving a device a new address by its type and serial
// number, and guarding the address and the rack interface's baud rate of a
// device that sits in an HXB-6120 rack.
//
// The address assignment runs only in the USB link's address-assignment
// state, where no other service function talks to the device: the packet is
// a broadcast that every device on the line hears, and only the one whose
// type and serial number match takes the new address. Nothing answers it.

#include <cstdint>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "link/link_port.h"
#include "link/transactions.h"

namespace qrm {

inline constexpr std::string_view kSetAddressErrorTitle = "Set Address Error";
inline constexpr std::string_view kSetAddressTitle = "Set Address";
inline constexpr std::string_view kNotADecimalNumber = "Please write a decimal number to the fields!";
inline constexpr std::string_view kDeviceTypeBelowZero = "Device type is <0";
inline constexpr std::string_view kSerialNumberBelowZero = "Serial Number is <0";
inline constexpr std::string_view kOptionAbove255 = "Option Field is >255";
inline constexpr std::string_view kNewAddressAbove255 = "New Address Field is >255";
inline constexpr std::string_view kPackageSent = "Package sent!";

inline constexpr std::string_view kDeviceAddressWarningTitle = "Device Address Warning";
inline constexpr std::string_view kDeviceAddressWarning =
    "Changing the 'Device Address' will result in an HXB-6120 communication error! Rebooting the "
    "HXB-6120 will be required.\nPlease make sure that the new \u2018Device Address\u2019 is only used "
    "once in this HXB-6120.\nDo you really want to change the Device Address?";
inline constexpr std::string_view kBaseBaudRateErrorTitle = "Base Baud Rate Error";
inline constexpr std::string_view kBaseBaudRateError =
    "Changing the 'Base Baud Rate' on this interface will result in an HXB-6120 communication "
    "error! Changing is not allowed!.";

inline constexpr std::size_t kSetAddressPayloadLength = 22;

// "SA", device type (8 hex digits), serial number (8), option (2), new address (2).
std::string set_address_payload(std::int32_t device_type, std::int32_t serial_number, std::uint8_t option,
                                std::uint8_t new_address);

class AddressAssignment {
 public:
  // usb is the USB link's frame sender; the packet bypasses the transactions
  // because a broadcast is sent once and never answered.
  AddressAssignment(FormModel& form, RequestFlags& flags, Transactions& tx, LinkPort& usb);

  // Called on every tick of the address-assignment state: makes the fields
  // usable and sends the packet when it was requested.
  void SetAddressFeature();

  // Run by "Write Config" before the write is requested. Always true: the
  // write follows; fields it emptied are simply not written.
  bool AskIfDeviceAddressShouldBeChangedInHXBSituation();

 private:
  void send_set_address_packet();
  void error(std::string_view text);

  FormModel& form_;
  RequestFlags& flags_;
  Transactions& tx_;
  LinkPort& usb_;
  Control& textBox_SetAddress_DevType_;
  Control& textBox_SetAddress_SN_;
  Control& textBox_SetAddress_Option_;
  Control& textBox_SetAddress_NewAddress_;
  Control& button_SetAddress_Set_;
  Control& label_PAR_RACK_OUTPUT_CH1_;
  Control& label_PAR_RS485_1_ADDRESS_;
  Control& textBox_PAR_RS485_1_ADDRESS_;
  Control& label_PAR_UART_BAUDRATE3_;
  Control& textBox_PAR_UART_BAUDRATE3_;
};

}  // namespace qrm
