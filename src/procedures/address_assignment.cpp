/*
 * Checks four typed fields and broadcasts them as one set-address frame, and separately guards a
 * configuration write for a device in a rack. SetAddressFeature is polled: it enables the fields,
 * then takes the request flag and sends. The send path stops at the first bad field with an error
 * box and touches the sequence number only once all fields have passed. The rack guard sends
 * nothing itself; it works by emptying editors, which the configuration write then skips.
 */
#include "procedures/address_assignment.h"

#include <cmath>
#include <limits>
#include <optional>

#include "protocol/frame_codec.h"
#include "platform/number_format.h"

namespace qrm {
namespace {

constexpr std::string_view kSetAddressCommand = "SA";
constexpr std::uint32_t kMaxByteField = 255;

std::optional<std::int32_t> typed_int32(const Control& field) {
  return current_number_format().parse_int32(field.text());
}

// Parses through 64 bits so that a number too large for the result is seen instead of wrapped:
// 4294967296 gives nothing, not 0. A negative number gives nothing too and so ends in the
// not-a-decimal message, while 256 passes here and is refused later by the byte limit.
std::optional<std::uint32_t> typed_uint32(const Control& field) {
  const std::optional<std::int64_t> v = current_number_format().parse_int64(field.text());
  if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// Whether "Write Config" would change the setting: the editor holds a number
// and, rounded as the write rounds it, it differs from the value shown. An
// empty editor or one without a number is not written, and a label that shows
// no number ("?" before the first read) gives nothing to compare with; in
// both cases there is nothing to warn about.
bool write_would_change(const Control& actual, const Control& editor) {
  const NumberFormat format = current_number_format();
  const std::optional<double> shown = format.parse_double(actual.text());
  const std::optional<double> typed = format.parse_double(editor.text());
  if (!shown || !typed) return false;
  // With 2 shown, a typed 2.4 rounds to 2 and counts as unchanged, while 2.6 rounds to 3 and
  // counts as a change.
  return std::nearbyint(*typed) != *shown;
}

}  // namespace

// The lengths add up to 2 + 8 + 8 + 2 + 2 = 22 characters, the size reserved. There are no
// separators, so order and fixed widths are all that tells the fields apart.
std::string set_address_payload(std::int32_t device_type, std::int32_t serial_number, std::uint8_t option,
                                std::uint8_t new_address) {
  std::string payload(kSetAddressCommand);
  payload.reserve(kSetAddressPayloadLength);
  append_sl_hex(payload, device_type);
  append_sl_hex(payload, serial_number);
  append_uc_hex(payload, option);
  append_uc_hex(payload, new_address);
  return payload;
}

AddressAssignment::AddressAssignment(FormModel& form, RequestFlags& flags, Transactions& tx, LinkPort& usb)
    : form_(form),
      flags_(flags),
      tx_(tx),
      usb_(usb),
      textBox_SetAddress_DevType_(form.text_box("textBox_SetAddress_DevType")),
      textBox_SetAddress_SN_(form.text_box("textBox_SetAddress_SN")),
      textBox_SetAddress_Option_(form.text_box("textBox_SetAddress_Option")),
      textBox_SetAddress_NewAddress_(form.text_box("textBox_SetAddress_NewAddress")),
      button_SetAddress_Set_(form.button("button_SetAddress_Set")),
      label_PAR_RACK_OUTPUT_CH1_(form.label("label_PAR_RACK_OUTPUT_CH1")),
      label_PAR_RS485_1_ADDRESS_(form.label("label_PAR_RS485_1_ADDRESS")),
      textBox_PAR_RS485_1_ADDRESS_(form.text_box("textBox_PAR_RS485_1_ADDRESS")),
      label_PAR_UART_BAUDRATE3_(form.label("label_PAR_UART_BAUDRATE3")),
      textBox_PAR_UART_BAUDRATE3_(form.text_box("textBox_PAR_UART_BAUDRATE3")) {
  textBox_SetAddress_Option_.set_text("0");
  // Usable only in the address-assignment state, where nothing else talks.
  for (Control* c : {&textBox_SetAddress_DevType_, &textBox_SetAddress_SN_, &textBox_SetAddress_Option_,
                     &textBox_SetAddress_NewAddress_, &button_SetAddress_Set_}) {
    // SetAddressFeature lifts this on its first call.
    c->set_enabled(false);
  }
}

void AddressAssignment::SetAddressFeature() {
  for (Control* c : {&textBox_SetAddress_DevType_, &textBox_SetAddress_SN_, &textBox_SetAddress_Option_,
                     &textBox_SetAddress_NewAddress_, &button_SetAddress_Set_}) {
    c->set_enabled(true);
  }
  if (!flags_.gbButton_SetAddressAction) return;
  // Cleared before the checks, so refused input uses the request up and the error box appears once
  // per request rather than on every tick.
  flags_.gbButton_SetAddressAction = false;
  send_set_address_packet();
}

void AddressAssignment::error(std::string_view text) {
  form_.message_box(std::string(kSetAddressErrorTitle), std::string(text), MessageIcon::Error,
                    MessageButtons::Ok);
}

void AddressAssignment::send_set_address_packet() {
  const std::optional<std::int32_t> device_type = typed_int32(textBox_SetAddress_DevType_);
  const std::optional<std::int32_t> serial_number = typed_int32(textBox_SetAddress_SN_);
  const std::optional<std::uint32_t> option = typed_uint32(textBox_SetAddress_Option_);
  const std::optional<std::uint32_t> new_address = typed_uint32(textBox_SetAddress_NewAddress_);
  // Must come first: the checks below dereference all four values.
  if (!device_type || !serial_number || !option || !new_address) return error(kNotADecimalNumber);
  if (*device_type < 0) return error(kDeviceTypeBelowZero);
  if (*serial_number < 0) return error(kSerialNumberBelowZero);
  // Keeps the casts below from cutting a number down: 256 would become 0 as a byte.
  if (*option > kMaxByteField) return error(kOptionAbove255);
  if (*new_address > kMaxByteField) return error(kNewAddressAbove255);

  const std::string payload =
      set_address_payload(*device_type, *serial_number, static_cast<std::uint8_t>(*option),
                          static_cast<std::uint8_t>(*new_address));
  // Counted up before sending, so that the frame carries a new number from the counter kept in
  // Transactions.
  ++tx_.communicationSequenceNumber;
  usb_.send_frame(kControlChannel, kBroadcastAddress, payload, tx_.communicationSequenceNumber);
  form_.message_box(std::string(kSetAddressTitle), std::string(kPackageSent), MessageIcon::Information,
                    MessageButtons::Ok);
}

bool AddressAssignment::AskIfDeviceAddressShouldBeChangedInHXBSituation() {
  const std::optional<double> rack_terminal =
      current_number_format().parse_double(label_PAR_RACK_OUTPUT_CH1_.text());
  // Not in a rack, or not known yet: nothing to guard.
  if (!rack_terminal || *rack_terminal == 0) return true;

  if (write_would_change(label_PAR_RS485_1_ADDRESS_, textBox_PAR_RS485_1_ADDRESS_)) {
    const MessageAnswer answer =
        form_.message_box(std::string(kDeviceAddressWarningTitle), std::string(kDeviceAddressWarning),
                          MessageIcon::Warning, MessageButtons::YesNo);
    // Any answer but Yes empties the editor, which takes the address out of the write while the
    // other settings still go through.
    if (answer != MessageAnswer::Yes) textBox_PAR_RS485_1_ADDRESS_.set_text("");
  }
  // The rack talks to the device at this rate; a change would cut it off.
  if (write_would_change(label_PAR_UART_BAUDRATE3_, textBox_PAR_UART_BAUDRATE3_)) {
    // Unlike the address, this offers no choice: the box only informs, and the editor is emptied
    // in any case.
    form_.message_box(std::string(kBaseBaudRateErrorTitle), std::string(kBaseBaudRateError),
                      MessageIcon::Error, MessageButtons::Ok);
    textBox_PAR_UART_BAUDRATE3_.set_text("");
  }
  return true;
}

}  // namespace qrm
