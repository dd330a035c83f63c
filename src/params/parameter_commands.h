#pragma once
// The parameter and value commands: every read and write of a numbered device
// value is one transaction built here.
//
// Parameters are addressed by a 32-bit id and an instance (1 = channel 1,
// 2 = channel 2); values by a 16-bit number and an instance. Results follow the
// transactions' convention: true (or 1) on failure, and the output is then
// left untouched. A failed command drops the link through CommError unless its
// comment says otherwise, so that the link state machine reconnects.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/transactions.h"
#include "params/limits_store.h"

namespace qrm {

struct BulkReadEntry {
  std::uint32_t ParID = 0;
  std::uint32_t Inst = 0;
};

// One bulk read carries at most 50 entries (a payload of 505 characters).
inline constexpr std::size_t kBulkReadMaxEntries = 50;
// A text value holds at most 232 bytes, its closing NUL included.
inline constexpr std::size_t kBigParMaxBytes = 232;

// --- payloads -----------------------------------------------------------------
// Built apart from the commands so that pages which send their own frames (the
// direct command page, the tests) use exactly the same bytes.
std::string par_get_payload(std::uint32_t ParID, std::uint32_t Inst);                     // "?PR"
std::string par_set_payload(std::uint32_t ParID, std::uint32_t Inst, std::uint32_t raw);  // "PS"
std::string par_get_limit_payload(std::uint32_t ParID, std::uint32_t Inst);               // "?PL"
// "?PX"; empty when there are no entries or more than kBulkReadMaxEntries.
std::string bulk_read_payload(std::span<const BulkReadEntry> entries);
std::string value_read_payload(std::uint16_t number, std::uint32_t Inst);                    // "?VR"
std::string value_set_payload(std::uint16_t number, std::uint32_t Inst, std::uint32_t raw);  // "VS"
std::string value_limit_payload(std::uint16_t number, std::uint32_t Inst);                   // "?VL"
std::string big_par_get_payload(std::uint32_t ParID, std::uint32_t Inst);                    // "?VB"
// "VB"; empty when bytes holds more than kBigParMaxBytes.
std::string big_par_set_payload(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> bytes);

// --- reply parsers ----------------------------------------------------------------
// Each returns false when the reply is too short to hold its fields; nothing
// is then read past the reply.
// The reply parsers read missing digits as 0 and return whether the reply held
// them all.
bool parse_word_reply(std::string_view reply, std::uint32_t& value);  // 8 digits
bool parse_limits_reply(std::string_view reply, sParLimits& limits);  // 2 + 8 + 8 digits
// values.size() values of 8 digits each, in request order.
bool parse_bulk_read_reply(std::string_view reply, std::span<std::uint32_t> values);
// Text reply: byte count (4 digits), 2 unused characters, then the bytes.
// Stores at most out.size() (and at most kBigParMaxBytes) bytes, never more
// than the reply holds; returns the number stored.
std::size_t parse_big_par_reply(std::string_view reply, std::span<std::uint8_t> out);

class ParameterCommands {
 public:
  ParameterCommands(FormModel& form, Transactions& tx);

  // --- parameter commands (service channel) --------------------------------
  // The device's 32-bit word read as a signed integer, or as a float's bits.
  bool PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::int32_t& value);
  bool PAR_Get(std::uint32_t ParID, std::uint32_t Inst, float& value);
  // Any result but success, an error reply included, is a failure.
  bool PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value);
  bool PAR_Set(std::uint32_t ParID, std::uint32_t Inst, float value);
  // On failure: a type-255 record, whose limits carry no meaning.
  sParLimits PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst);
  // PAR_GetLimit, then stores its result, also a failed read's type-255 record.
  void PAR_ReadLimitAndStore(std::uint32_t ParID, std::uint32_t Inst);
  // One bulk read of 1 to kBulkReadMaxEntries entries; values receives one raw
  // word per entry (values.size() must equal entries.size()). Splitting a
  // longer list into requests is the caller's walk.
  bool PAR_GetMultiple(std::span<const BulkReadEntry> entries, std::span<std::uint32_t> values);

  // --- value commands (channel chosen by the caller: kServiceChannel or
  // kControlChannel) -----------------------------------------------------------
  bool VAL_Get(char channel, std::uint16_t number, std::uint32_t Inst, std::uint32_t& value);
  bool VAL_Set(char channel, std::uint16_t number, std::uint32_t Inst, std::uint32_t value);
  sParLimits VAL_GetLimit(char channel, std::uint16_t number, std::uint32_t Inst);

  // --- text values (control channel) ---------------------------------------------
  // ParID is the value number (low 16 bits sent). Stores the reply's bytes at
  // the start of value, at most kBigParMaxBytes. A failure only writes
  // "BIG_PAR_Get Error" to the debug output; it does not drop the link.
  bool BIG_PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::span<std::uint8_t> value);
  // Writes value (its closing NUL included, at most kBigParMaxBytes bytes) in
  // one frame, repeating while the device answers with an error reply, up to
  // 500 attempts. No valid answer, or the attempts used up, drops the link.
  bool Big_PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value);

  // --- device and processor commands ----------------------------------------------
  // Control channel while service communication is disabled, else service.
  // Returns 0 with Status = the device state (0 to 255), or 1 on failure.
  std::int32_t GetDeviceStatus(std::int32_t& Status);
  bool JumpToInternalSTM32BootLoader();

  // --- limits store ----------------------------------------------------------------
  LimitsStore& limits() { return limits_; }
  const LimitsStore& limits() const { return limits_; }
  void PAR_LimitStoreInitialize() { limits_.PAR_LimitStoreInitialize(); }
  void PAR_LimitStoreSaveNewLimit(std::uint32_t ParID, std::uint32_t Inst, const sParLimits& Limit) {
    limits_.PAR_LimitStoreSaveNewLimit(ParID, Inst, Limit);
  }
  sParLimits PAR_LimitStoreGetLimit(std::uint32_t ParID, std::uint32_t Inst) const {
    return limits_.PAR_LimitStoreGetLimit(ParID, Inst);
  }

  Transactions& transactions() { return tx_; }

 private:
  bool query_word(char channel, const std::string& payload, std::uint32_t& value);
  sParLimits query_limits(char channel, const std::string& payload);
  bool set_word(char channel, const std::string& payload);

  Transactions& tx_;
  LimitsStore limits_;
  Control& checkBox_DisableSericeCom_;
};

}  // namespace qrm
