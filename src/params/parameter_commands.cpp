/*
 * Turns reads and writes of numbered device values into hex text requests, sends them over the
 * service or control channel, and decodes the replies. The payload builders and reply parsers are
 * free functions that hold no state, so the bytes can be made or read without a link. The class
 * methods pair a builder with one transaction and, for reads, a parser working on the reply the
 * transaction object holds. Most single-value commands go through three private helpers, which
 * pick the channel and report a failure through CommError in one place. Methods returning bool use
 * true for failure, whereas the parsers return true for a complete reply.
 */
#include "params/parameter_commands.h"

#include <algorithm>

#include "link/reply_fields.h"

namespace qrm {

namespace {

constexpr int kAnyAddress = 0;  // the transactions send to the device the link talks to

// A 32-bit word travels as 8 hex digits, which fixes the offsets used by the parsers below.
constexpr std::size_t kWordDigits = 8;
constexpr std::size_t kLimitsReplyDigits = 2 + 8 + 8;
constexpr std::size_t kBigParHeaderDigits = 4 + 2;  // byte count, 2 unused characters

// An error reply to a text write means the device could not take the text
// yet, so it is offered again, a bounded number of times.
constexpr int kBigParSetAttempts = 500;
constexpr int kBigParSetRetryWaitMs = 1;

std::string id_inst_payload(std::string_view command, std::uint32_t ParID, std::uint32_t Inst) {
  std::string p(command);
  append_ul_hex(p, ParID);
  // Only the low byte of the instance is sent, so 257 would address instance 1.
  append_uc_hex(p, static_cast<std::uint8_t>(Inst));
  return p;
}

// Differs from id_inst_payload in the width of the address: a 16-bit number here, a 32-bit id
// there. Mixing them up would shift every field that follows.
std::string number_inst_payload(std::string_view command, std::uint16_t number, std::uint32_t Inst) {
  std::string p(command);
  append_ui_hex(p, number);
  append_uc_hex(p, static_cast<std::uint8_t>(Inst));
  return p;
}

}  // namespace

// --- payloads -----------------------------------------------------------------

std::string par_get_payload(std::uint32_t ParID, std::uint32_t Inst) {
  return id_inst_payload("?PR", ParID, Inst);
}

std::string par_set_payload(std::uint32_t ParID, std::uint32_t Inst, std::uint32_t raw) {
  std::string p = id_inst_payload("PS", ParID, Inst);
  append_ul_hex(p, raw);
  return p;
}

std::string par_get_limit_payload(std::uint32_t ParID, std::uint32_t Inst) {
  return id_inst_payload("?PL", ParID, Inst);
}

std::string bulk_read_payload(std::span<const BulkReadEntry> entries) {
  // The empty string is the refusal signal that PAR_GetMultiple tests for. The entry count also
  // has to fit the single byte written below.
  if (entries.empty() || entries.size() > kBulkReadMaxEntries) return {};
  std::string p = "?PX";
  // Three command characters and two count digits, then 8 id digits and 2 instance digits per
  // entry: 3 entries take 35 characters.
  p.reserve(5 + 10 * entries.size());
  append_uc_hex(p, static_cast<std::uint8_t>(entries.size()));
  for (const BulkReadEntry& e : entries) {
    append_ul_hex(p, e.ParID);
    append_uc_hex(p, static_cast<std::uint8_t>(e.Inst));
  }
  return p;
}

std::string value_read_payload(std::uint16_t number, std::uint32_t Inst) {
  return number_inst_payload("?VR", number, Inst);
}

std::string value_set_payload(std::uint16_t number, std::uint32_t Inst, std::uint32_t raw) {
  std::string p = number_inst_payload("VS", number, Inst);
  append_ul_hex(p, raw);
  return p;
}

std::string value_limit_payload(std::uint16_t number, std::uint32_t Inst) {
  return number_inst_payload("?VL", number, Inst);
}

std::string big_par_get_payload(std::uint32_t ParID, std::uint32_t Inst) {
  std::string p = number_inst_payload("?VB", static_cast<std::uint16_t>(ParID), Inst);
  append_ul_hex(p, 0);
  append_ui_hex(p, kBigParMaxBytes);  // the most the reply may carry
  return p;
}

std::string big_par_set_payload(std::uint32_t ParID, std::uint32_t Inst,
                                std::span<const std::uint8_t> bytes) {
  // Empty text still yields a payload with a count of 0, so an empty result can only mean that the
  // text is too long.
  if (bytes.size() > kBigParMaxBytes) return {};
  std::string p = number_inst_payload("VB", static_cast<std::uint16_t>(ParID), Inst);
  append_ul_hex(p, 0);
  append_ui_hex(p, static_cast<std::uint32_t>(bytes.size()));
  append_uc_hex(p, 1);  // the whole text in this one frame
  for (std::uint8_t b : bytes) append_uc_hex(p, b);
  return p;
}

// --- reply parsers ----------------------------------------------------------------

bool parse_word_reply(std::string_view reply, std::uint32_t& value) {
  // The word is stored before the length is checked, so value changes even when the result is
  // false.
  value = reply_hex(reply, 0, kWordDigits);
  return reply_has(reply, 0, kWordDigits);
}

bool parse_limits_reply(std::string_view reply, sParLimits& limits) {
  // Type, minimum and maximum follow each other without separators, at digits 0, 2 and 10, 18
  // digits in total. The limits stay raw words here; ucType goes with them to whoever interprets
  // them.
  limits.ucType = static_cast<std::uint8_t>(reply_hex(reply, 0, 2));
  limits.Min = reply_hex(reply, 2, kWordDigits);
  limits.Max = reply_hex(reply, 10, kWordDigits);
  return reply_has(reply, 0, kLimitsReplyDigits);
}

bool parse_bulk_read_reply(std::string_view reply, std::span<std::uint32_t> values) {
  // The reply carries no ids: word i belongs to request entry i and starts at digit 8 * i, so the
  // third value begins at digit 16.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = reply_hex(reply, kWordDigits * i, kWordDigits);
  return reply_has(reply, 0, kWordDigits * values.size());
}

std::size_t parse_big_par_reply(std::string_view reply, std::span<std::uint8_t> out) {
  // The byte count is read straight from the reply's memory, so the header must be there first.
  if (reply.size() < kBigParHeaderDigits) return 0;
  const std::size_t announced = HexToUi(reply.data());
  // Two digits make one byte, and the division drops an odd digit left at the end.
  const std::size_t present = (reply.size() - kBigParHeaderDigits) / 2;
  // The smallest bound wins, so neither the reply nor the caller's buffer is overrun. If 5 bytes
  // are announced but only 6 digits follow the header, 3 bytes are stored.
  const std::size_t n = std::min({announced, present, kBigParMaxBytes, out.size()});
  HexToUcArray(out.data(), reply.data() + kBigParHeaderDigits, static_cast<std::uint32_t>(n));
  return n;
}

// --- commands ----------------------------------------------------------------------

ParameterCommands::ParameterCommands(FormModel& form, Transactions& tx)
    : tx_(tx), limits_(form), checkBox_DisableSericeCom_(form.check_box("checkBox_DisableSericeCom")) {}

// Every channel value other than kControlChannel goes to the service channel; the two helpers
// below choose the same way.
bool ParameterCommands::query_word(char channel, const std::string& payload, std::uint32_t& value) {
  const bool failed = channel == kControlChannel ? tx_.Control_Query(kAnyAddress, payload)
                                                 : tx_.Service_Query(kAnyAddress, payload);
  if (failed) {
    tx_.CommError();
    return true;
  }
  // A reply short of its digits reads the missing ones as 0.
  parse_word_reply(tx_.reply(), value);
  return false;
}

sParLimits ParameterCommands::query_limits(char channel, const std::string& payload) {
  const bool failed = channel == kControlChannel ? tx_.Control_Query(kAnyAddress, payload)
                                                 : tx_.Service_Query(kAnyAddress, payload);
  if (failed) {
    tx_.CommError();
    // There is no failure flag in the result, so callers have to recognise a failed read by the
    // record's type.
    return sParLimits{};
  }
  sParLimits limits;
  parse_limits_reply(tx_.reply(), limits);
  return limits;
}

bool ParameterCommands::set_word(char channel, const std::string& payload) {
  const std::uint8_t result = channel == kControlChannel ? tx_.Control_Set(kAnyAddress, payload)
                                                         : tx_.Service_Set(kAnyAddress, payload);
  // A rejected write counts as a lost link too: the value shown would no
  // longer be the device's.
  if (result != kSetOk) {
    tx_.CommError();
    return true;
  }
  return false;
}

bool ParameterCommands::PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::int32_t& value) {
  std::uint32_t raw = 0;
  if (query_word(kServiceChannel, par_get_payload(ParID, Inst), raw)) return true;
  value = static_cast<std::int32_t>(raw);
  return false;
}

bool ParameterCommands::PAR_Get(std::uint32_t ParID, std::uint32_t Inst, float& value) {
  std::uint32_t raw = 0;
  if (query_word(kServiceChannel, par_get_payload(ParID, Inst), raw)) return true;
  // The bits are reinterpreted, not converted: the word 0x3F800000 becomes 1.0, where the integer
  // overload would give 1065353216.
  value = float_from_bits(raw);
  return false;
}

bool ParameterCommands::PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) {
  return set_word(kServiceChannel, par_set_payload(ParID, Inst, static_cast<std::uint32_t>(value)));
}

// The argument's type decides what is sent: 1 goes out as the word 1, but 1.0f as 0x3F800000.
bool ParameterCommands::PAR_Set(std::uint32_t ParID, std::uint32_t Inst, float value) {
  return set_word(kServiceChannel, par_set_payload(ParID, Inst, float_bits(value)));
}

sParLimits ParameterCommands::PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) {
  return query_limits(kServiceChannel, par_get_limit_payload(ParID, Inst));
}

void ParameterCommands::PAR_ReadLimitAndStore(std::uint32_t ParID, std::uint32_t Inst) {
  limits_.PAR_LimitStoreSaveNewLimit(ParID, Inst, PAR_GetLimit(ParID, Inst));
}

bool ParameterCommands::PAR_GetMultiple(std::span<const BulkReadEntry> entries,
                                        std::span<std::uint32_t> values) {
  const std::string payload = bulk_read_payload(entries);
  // A malformed request is the caller's mistake, not a lost link.
  if (payload.empty() || values.size() != entries.size()) return true;
  if (tx_.Service_Query(kAnyAddress, payload)) {
    tx_.CommError();
    return true;
  }
  parse_bulk_read_reply(tx_.reply(), values);
  return false;
}

// Hands over the raw word; unlike PAR_Get, the caller decides whether it is an integer or a float.
bool ParameterCommands::VAL_Get(char channel, std::uint16_t number, std::uint32_t Inst,
                                std::uint32_t& value) {
  return query_word(channel, value_read_payload(number, Inst), value);
}

bool ParameterCommands::VAL_Set(char channel, std::uint16_t number, std::uint32_t Inst, std::uint32_t value) {
  return set_word(channel, value_set_payload(number, Inst, value));
}

sParLimits ParameterCommands::VAL_GetLimit(char channel, std::uint16_t number, std::uint32_t Inst) {
  return query_limits(channel, value_limit_payload(number, Inst));
}

bool ParameterCommands::BIG_PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::span<std::uint8_t> value) {
  if (tx_.Control_Query(kAnyAddress, big_par_get_payload(ParID, Inst))) {
    tx_.DebugMsg("BIG_PAR_Get Error");
    return true;
  }
  // The number of bytes stored is not passed on. Bytes of value beyond the reply's text keep their
  // earlier contents.
  parse_big_par_reply(tx_.reply(), value);
  return false;
}

bool ParameterCommands::Big_PAR_Set(std::uint32_t ParID, std::uint32_t Inst,
                                    std::span<const std::uint8_t> value) {
  const std::string payload = big_par_set_payload(ParID, Inst, value);
  // Refused before any transaction, so this failure does not drop the link, unlike the one at the
  // end.
  if (payload.empty()) {
    tx_.DebugMsg("Big_PAR_Set: text too long");
    return true;
  }
  for (int attempt = 0; attempt < kBigParSetAttempts; ++attempt) {
    const std::uint8_t result = tx_.Control_Set(kAnyAddress, payload);
    // The pause follows every attempt, a successful one included, and the call blocks meanwhile.
    // Using up all 500 attempts takes at least about half a second.
    tx_.clock().sleep_ms(kBigParSetRetryWaitMs);
    if (result == kSetOk) return false;
    if (result != kSetErrorReply) break;  // no valid answer at all: the link is gone
  }
  tx_.CommError();
  return true;
}

std::int32_t ParameterCommands::GetDeviceStatus(std::int32_t& Status) {
  // Without service communication the device listens on the control channel only.
  const char channel = checkBox_DisableSericeCom_.checked() ? kControlChannel : kServiceChannel;
  const bool failed = channel == kControlChannel ? tx_.Control_Query(kAnyAddress, "?DS")
                                                 : tx_.Service_Query(kAnyAddress, "?DS");
  if (failed) {
    tx_.CommError();
    return 1;
  }
  // Two hex digits give 0 to 255, so FF reads as 255 and not as a negative number.
  Status = static_cast<std::int32_t>(reply_hex(tx_.reply(), 0, 2));
  return 0;
}

bool ParameterCommands::JumpToInternalSTM32BootLoader() {
  // Only a positive acknowledgement counts as success; an error reply drops the link just as a
  // missing answer does.
  if (tx_.Service_Set(kAnyAddress, "JB") != kSetOk) {
    tx_.CommError();
    return true;
  }
  return false;
}

}  // namespace qrm
