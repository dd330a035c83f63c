/*
 * Simulates a boot loader that receives a firmware image as Intel HEX records and stores it in a
 * flash array. The calls must come in order: activate, erase, data messages up to the end record,
 * check, start. Each call answers with status bits, and a refused one adds the failed bit. A
 * record that cannot be taken marks the image bad, and only another erase clears that mark.
 */
#include "sim/boot_loader.h"

#include <algorithm>

#include "sim/hex_field.h"

namespace qrm::sim {

namespace {
constexpr std::uint8_t kRecData = 0x00;
constexpr std::uint8_t kRecEnd = 0x01;
constexpr std::uint8_t kRecExtSegment = 0x02;
constexpr std::uint8_t kRecStartSegment = 0x03;
constexpr std::uint8_t kRecExtLinear = 0x04;
constexpr std::uint8_t kRecStartLinear = 0x05;
}  // namespace

// Covers control commands only; a data fault is chosen by message number in data.
bool BootFaults::fails(std::uint32_t command) const {
  switch (command) {
    case bl_command::kActivate:
      return activate;
    case bl_command::kErase:
      return erase;
    case bl_command::kCheck:
      return check;
    case bl_command::kStart:
      return start;
    default:
      return false;
  }
}

BootLoader::BootLoader() : BootLoader(BootFaults{}) {}

BootLoader::BootLoader(BootFaults faults)
    : faults_(faults), flash_(kFlashSize, 0xFF), written_(kFlashSize, false) {}

// The flash and what is known about the image survive, so a complete image needs only activate and
// check, not another download, before start.
void BootLoader::reset() {
  active_ = false;
  start_requested_ = false;
  checked_ok_ = false;
}

std::uint32_t BootLoader::status() const {
  std::uint32_t s = 0;
  if (active_) s |= bl_status::kActive;
  if (erased_) s |= bl_status::kErased;
  if (end_seen_) s |= bl_status::kEndOfImage;
  return s;
}

bool BootLoader::image_complete() const { return erased_ && !bad_ && end_seen_ && bytes_written_ > 0; }

std::uint32_t BootLoader::control(std::uint32_t command) {
  // An injected fault returns before anything changes, so the state is as if the command had not
  // been sent.
  if (faults_.fails(command)) return status() | bl_status::kFailed;
  switch (command) {
    case bl_command::kActivate:
      active_ = true;
      start_requested_ = false;
      return status();
    case bl_command::kErase:
      if (!active_) return status() | bl_status::kFailed;
      std::fill(flash_.begin(), flash_.end(), 0xFF);
      std::fill(written_.begin(), written_.end(), false);
      erased_ = true;
      bad_ = false;
      end_seen_ = false;
      checked_ok_ = false;
      bytes_written_ = 0;
      data_messages_ = 0;
      // Without this, an image that begins with no extended address record would land at the last
      // address of the previous download.
      upper_address_ = 0;
      return status();
    case bl_command::kCheck:
      // An incomplete image is reported by the absence of the valid bit, not by the failed bit.
      // The result is kept because start depends on it.
      checked_ok_ = active_ && image_complete();
      return status() | (checked_ok_ ? bl_status::kImageValid : 0u);
    case bl_command::kStart:
      if (!active_ || !checked_ok_) return status() | bl_status::kFailed;
      start_requested_ = true;
      return status() | bl_status::kImageValid;
    default:
      return status() | bl_status::kFailed;
  }
}

std::uint32_t BootLoader::data(std::string_view records) {
  if (!active_ || !erased_) return status() | bl_status::kFailed;
  // Messages count from 1 after an erase. The chosen one is refused unread and does not mark the
  // image bad; sent again, it has the next number.
  if (++data_messages_ == faults_.data_message) return status() | bl_status::kFailed;
  // The data holds whole records, each starting with ':'.
  bool ok = !records.empty();
  while (ok && !records.empty()) {
    if (records.front() != ':') {
      ok = false;
      break;
    }
    const auto count = hex_field(records, 1, 2);
    if (!count) {
      ok = false;
      break;
    }
    // Eleven characters are fixed: colon, 2 for the count, 4 for the address, 2 for the type and 2
    // for the checksum. A count of 16 gives 43.
    const std::size_t length = 11 + 2 * std::size_t{*count};
    if (records.size() < length) {
      ok = false;
      break;
    }
    ok = take_record(records.substr(0, length));
    records.remove_prefix(length);
  }
  if (!ok) {
    // Bytes from records before the bad one stay written, so repeating the message would hit
    // written cells; an erase is needed first.
    bad_ = true;
    checked_ok_ = false;
    return status() | bl_status::kFailed;
  }
  return status();
}

bool BootLoader::take_record(std::string_view rec) {
  if (end_seen_) return false;  // nothing may follow the end record
  // Must precede the field reads below, which use their results without testing them.
  if (!is_hex(rec.substr(1))) return false;
  const std::uint8_t count = static_cast<std::uint8_t>(*hex_field(rec, 1, 2));
  const std::uint32_t offset = *hex_field(rec, 3, 4);
  const std::uint8_t type = static_cast<std::uint8_t>(*hex_field(rec, 7, 2));
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i + 1 < rec.size(); i += 2)
    sum = static_cast<std::uint8_t>(sum + *hex_field(rec, i, 2));
  // The checksum byte makes the sum of all bytes zero modulo 256: ":00000001FF" adds up to 0x100,
  // which is 0 in eight bits.
  if (sum != 0) return false;
  auto byte_at = [&](std::size_t k) { return static_cast<std::uint8_t>(*hex_field(rec, 9 + 2 * k, 2)); };
  switch (type) {
    case kRecData:
      for (std::size_t k = 0; k < count; ++k)
        if (!write_byte(upper_address_ + ((offset + k) & 0xFFFF), byte_at(k))) return false;
      return true;
    case kRecEnd:
      if (count != 0) return false;
      end_seen_ = true;
      return true;
    case kRecExtSegment:
      if (count != 2) return false;
      // A segment counts in units of 16 bytes: 0x1000 becomes 0x10000.
      upper_address_ = ((std::uint32_t{byte_at(0)} << 8) | byte_at(1)) << 4;
      return true;
    case kRecExtLinear:
      if (count != 2) return false;
      // These are the upper 16 address bits: 0x0800 becomes 0x08000000.
      upper_address_ = ((std::uint32_t{byte_at(0)} << 8) | byte_at(1)) << 16;
      return true;
    case kRecStartSegment:
    case kRecStartLinear:
      // A start address is checked for its length but not used.
      return count == 4;
    default:
      return false;
  }
}

bool BootLoader::write_byte(std::uint32_t address, std::uint8_t value) {
  // The first test keeps the unsigned subtraction from wrapping for addresses below the base.
  if (address < kFlashBase || address - kFlashBase >= kFlashSize) return false;
  const std::uint32_t i = address - kFlashBase;
  if (written_[i]) return false;  // flash cannot be written twice without an erase
  written_[i] = true;
  flash_[i] = value;
  ++bytes_written_;
  return true;
}

std::optional<std::uint16_t> BootLoader::image_version() const {
  const std::uint32_t i = kImageVersionAddress - kFlashBase;
  // Unwritten cells hold 0xFF and would otherwise pass for a version.
  if (!written_[i] || !written_[i + 1]) return std::nullopt;
  // Low byte first: 0x34 followed by 0x12 reads as 0x1234.
  return static_cast<std::uint16_t>(flash_[i] | (flash_[i + 1] << 8));
}

std::optional<std::uint32_t> BootLoader::image_build() const {
  const std::uint32_t i = kImageBuildAddress - kFlashBase;
  // All four bytes must come from the image; one gap means no build number.
  for (std::uint32_t k = 0; k < 4; ++k)
    if (!written_[i + k]) return std::nullopt;
  return std::uint32_t{flash_[i]} | (std::uint32_t{flash_[i + 1]} << 8) |
         (std::uint32_t{flash_[i + 2]} << 16) | (std::uint32_t{flash_[i + 3]} << 24);
}

}  // namespace qrm::sim
