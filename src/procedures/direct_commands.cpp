#include "procedures/direct_commands.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "protocol/frame_codec.h"
#include "platform/number_format.h"

namespace qrm {
namespace {

// The transactions send to the device the link talks to, whatever is passed.
constexpr int kAnyAddress = 0;
constexpr std::string_view kResetPayload = "RS";

// A float as printf's "%E" writes it: six decimals, "E", a sign and at least
// two exponent digits; "INF", "NAN" for the special values. to_chars keeps
// the decimal point whatever locale the toolkit has set for the process.
std::string format_E(float value) {
  char buffer[64];
  const double v = value;
  const auto [end, ec] =
      std::to_chars(std::begin(buffer), std::end(buffer), v, std::chars_format::scientific, 6);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string format_d(std::int32_t value) { return std::to_string(value); }

// A typed number within [0, max], or nothing.
std::optional<std::uint32_t> typed_unsigned(const Control& field, std::uint32_t max) {
  const std::optional<std::int64_t> v = current_number_format().parse_int64(field.text());
  if (!v || *v < 0 || *v > static_cast<std::int64_t>(max)) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

}  // namespace

std::string read_parameter_line(std::uint32_t raw) {
  return "Float: " + format_E(float_from_bits(raw)) + ", Int: " + format_d(static_cast<std::int32_t>(raw));
}

std::string error_reply_line(std::uint8_t code) { return "Error Code: " + std::to_string(code); }

std::string read_limit_line(const sParLimits& limits) {
  switch (limits.ucType) {
    case kLimitTypeFloat:
      return "Float: " + format_E(limits.min_float()) + ", " + format_E(limits.max_float());
    case kLimitTypeInt:
      return "Int: " + format_d(limits.min_int()) + ", " + format_d(limits.max_int());
    default:
      return "Unknown Type";
  }
}

const DirectCommands::Step DirectCommands::kSteps[] = {
    {&RequestFlags::gbButton_ReadParameter, &DirectCommands::Control_ReadParameter},
    {&RequestFlags::gbButton_SetAsFloatParameter, &DirectCommands::Control_SetAsFloatParameter},
    {&RequestFlags::gbButton_SetAsintParameter, &DirectCommands::Control_SetAsintParameter},
    {&RequestFlags::gbButton_SendReset, &DirectCommands::Control_SendReset},
    {&RequestFlags::gbButton_ReadLimit, &DirectCommands::Control_ReadLimit},
    {&RequestFlags::bgButton_vupar_File_String, &DirectCommands::send_single_setting},
};

DirectCommands::DirectCommands(FormModel& form, RequestFlags& flags, ParameterCommands& par,
                               SettingsDump& dump)
    : flags_(flags),
      par_(par),
      tx_(par.transactions()),
      dump_(dump),
      textBox_PramID_(form.text_box("textBox_PramID")),
      textBox_ParInst_(form.text_box("textBox_ParInst")),
      textBox_ParValue_(form.text_box("textBox_ParValue")),
      listBox_QueryResult_(form.list_box("listBox_QueryResult")) {
  textBox_PramID_.set_text(kDefaultParameterId);
  textBox_ParInst_.set_text(kDefaultParameterInstance);
  textBox_ParValue_.set_text(kDefaultParameterValue);
}

void DirectCommands::ControlEvents() {
  for (const Step& step : kSteps) {
    if (!(flags_.*step.flag)) continue;
    flags_.*step.flag = false;
    if ((this->*step.command)()) return;
  }
}

// Fields that do not hold what a command needs send nothing and leave the
// list as it is: the request is used up like any other, the link stays up and
// the requests after it still run. The value number and instance must fit the
// 16 and 8 bits they travel in; cutting a larger number down would read or,
// worse, write a value the user never named.
std::optional<DirectCommands::Address> DirectCommands::typed_address() const {
  const std::optional<std::uint32_t> number =
      typed_unsigned(textBox_PramID_, std::numeric_limits<std::uint16_t>::max());
  const std::optional<std::uint32_t> instance =
      typed_unsigned(textBox_ParInst_, std::numeric_limits<std::uint8_t>::max());
  if (!number || !instance) return std::nullopt;
  return Address{static_cast<std::uint16_t>(*number), static_cast<std::uint8_t>(*instance)};
}

bool DirectCommands::failed(bool transaction_failed) {
  if (!transaction_failed) return false;
  // An error reply is the device's answer (an unknown number, a value out of
  // its limits): the list shows it and the link stays, like any answer.
  if (const std::optional<std::uint8_t> code = tx_.last_error_reply()) {
    listBox_QueryResult_.append_line(error_reply_line(*code));
    return false;
  }
  tx_.CommError();
  return true;
}

bool DirectCommands::Control_ReadParameter() {
  const std::optional<Address> a = typed_address();
  if (!a) return false;
  const bool no_reply = tx_.Control_Query(kAnyAddress, value_read_payload(a->number, a->instance));
  if (no_reply) return failed(true);
  std::uint32_t raw = 0;
  parse_word_reply(tx_.reply(), raw);
  listBox_QueryResult_.append_line(read_parameter_line(raw));
  return false;
}

bool DirectCommands::set_value(std::uint16_t number, std::uint8_t instance, std::uint32_t raw) {
  return failed(tx_.Control_Set(kAnyAddress, value_set_payload(number, instance, raw)) != kSetOk);
}

bool DirectCommands::Control_SetAsFloatParameter() {
  const std::optional<Address> a = typed_address();
  const std::optional<float> value = current_number_format().parse_float(textBox_ParValue_.text());
  // The format's "NaN" text parses, but it is no decimal number to set.
  if (!a || !value || std::isnan(*value)) return false;
  return set_value(a->number, a->instance, float_bits(*value));
}

bool DirectCommands::Control_SetAsintParameter() {
  const std::optional<Address> a = typed_address();
  const std::optional<std::int32_t> value = current_number_format().parse_int32(textBox_ParValue_.text());
  if (!a || !value) return false;
  return set_value(a->number, a->instance, static_cast<std::uint32_t>(*value));
}

bool DirectCommands::Control_SendReset() {
  return failed(tx_.Control_Set(kAnyAddress, kResetPayload) != kSetOk);
}

bool DirectCommands::Control_ReadLimit() {
  const std::optional<Address> a = typed_address();
  if (!a) return false;
  // Sent here rather than through VAL_GetLimit: its failure record (type 255)
  // could not be told from a device that answers type 255, which the list
  // shows as "Unknown Type".
  if (tx_.Control_Query(kAnyAddress, value_limit_payload(a->number, a->instance))) return failed(true);
  sParLimits limits;
  parse_limits_reply(tx_.reply(), limits);
  listBox_QueryResult_.append_line(read_limit_line(limits));
  return false;
}

bool DirectCommands::send_single_setting() {
  dump_.Send_vupar_FileString();
  return false;
}

}  // namespace qrm
