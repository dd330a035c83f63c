/*
 * Turns a walk of the parameter catalogue into a text file of checked records, and sends a single
 * record typed by the user to the device. The constructor puts a hook into the walk;
 * CreateFile_vupar runs the walk, the hook appends one record per call to vuparData_, and the
 * collected text is written in one go at the end. Each check value also takes in the version and
 * build labels, so these must be filled before a dump starts.
 */
#include "files/settings_dump.h"

#include <cmath>
#include <optional>

#include "link/firmware_identity.h"
#include "protocol/frame_codec.h"
#include "platform/number_format.h"

namespace qrm {

namespace {

constexpr std::uint32_t kCrc32Polynomial = 0x04C11DB7u;
constexpr int kSingleSettingAddress = 0;

// Characters as the device counts them: one byte each, the low byte of the
// character's code. Broken UTF-8 passes through byte by byte.
std::string to_single_bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A lead byte whose sequence would run past the end stands for itself, so the loop below
    // cannot read beyond the text.
    if (i + static_cast<std::size_t>(extra) >= utf8.size()) extra = 0;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. C3 A4 gives (3 << 6) | 0x24 = 0xE4, one byte.
    std::uint32_t code = extra == 0 ? c : (c & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    }
    out.push_back(static_cast<char>(code & 0xFF));
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

}  // namespace

// With CRC 0 and Data 1, 31 shifts move the bit to the top and the last one returns 0x04C11DB7. A
// single character passed as Data takes the same 32 shifts as a full word.
std::uint32_t CRC32Calc(std::uint32_t CRC, std::uint32_t Data) {
  CRC ^= Data;
  for (int bit = 0; bit < 32; ++bit) {
    CRC = (CRC & 0x80000000u) != 0 ? (CRC << 1) ^ kCrc32Polynomial : CRC << 1;
  }
  return CRC;
}

SettingsDump::SettingsDump(FormModel& form, Transactions& tx, ParConfig& walk)
    : form_(form),
      tx_(tx),
      walk_(walk),
      label_uc_Version_(form.label("label_uc_Version")),
      label_uc_BuildNumber_(form.label("label_uc_BuildNumber")),
      textBox_Send_vupar_FileString_(form.text_box("textBox_Send_vupar_FileString")) {
  // The hook captures this, so the object must stay alive and at its address for as long as the
  // walk can call it.
  walk_.CreateFile_vupar_AddPar = [this](std::uint32_t id, std::uint8_t inst, std::uint32_t value) {
    CreateFile_vupar_AddPar(id, inst, value);
  };
}

bool SettingsDump::CreateFile_vupar(std::string_view path) {
  if (path.empty()) return true;  // dialog cancelled
  // The hook only appends; without this a second dump would repeat the records of the first.
  vuparData_.clear();
  walk_.PAR_Config(WalkMode::Close);
  walk_.PAR_Config(WalkMode::Dump);

  const FileWriteResult written = write_file_atomically(std::string(path), vuparData_, write_options_);
  if (!written) {
    // Saying nothing would let the user believe the settings were saved.
    form_.message_box(std::string(kDumpTitle),
                      "The Settings Dump File could not be written:\n" + std::string(path) + "\nbecause " +
                          written.reason() + ".",
                      MessageIcon::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

void SettingsDump::CreateFile_vupar_AddPar(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value) {
  const std::uint32_t crc = CalcDownloadSettingsCRC(ParID, Inst, Value);
  std::string record;
  record.reserve(kDumpRecordLength);
  append_ul_hex(record, ParID);
  append_uc_hex(record, Inst);
  append_ul_hex(record, Value);
  append_ul_hex(record, crc);
  record += "\r\n";
  vuparData_ += record;
}

std::uint32_t SettingsDump::CalcDownloadSettingsCRC(std::uint32_t ParID, std::uint8_t Inst,
                                                    std::uint32_t Value) {
  // The record is bound to the firmware shown when it was made: version
  // (in hundredths) and build number.
  const NumberFormat fmt = current_number_format();
  std::uint32_t version = 0;
  std::uint32_t build = 0;
  bool converted = false;
  if (const std::optional<double> v = fmt.parse_double(label_uc_Version_.text())) {
    // Rounding absorbs the binary fraction: 1.15 * 100.0 is slightly below 115, and plain
    // truncation would give 114.
    const double hundredths = round_half_even(*v * 100.0);
    // Checked before the cast, because converting an out-of-range double to an integer is
    // undefined; NaN fails the test as well.
    if (hundredths >= -2147483648.0 && hundredths <= 2147483647.0) {
      version = static_cast<std::uint32_t>(static_cast<std::int32_t>(hundredths));
      if (const std::optional<std::int64_t> b = fmt.parse_int64(label_uc_BuildNumber_.text());
          b && *b >= -2147483648ll && *b <= 0xFFFFFFFFll) {
        // Negative builds wrap modulo 2^32, so -1 becomes 0xFFFFFFFF.
        build = static_cast<std::uint32_t>(*b);
        converted = true;
      }
    }
  }
  if (!converted) {
    form_.message_box(std::string(kDumpTitle), std::string(kVersionConversionError), MessageIcon::Error,
                      MessageButtons::Ok);
  }

  std::uint32_t crc = kCrc32Start;
  crc = CRC32Calc(crc, ParID);
  crc = CRC32Calc(crc, Inst);
  crc = CRC32Calc(crc, Value);
  // Each character goes in as a word of its own. The cast to unsigned char keeps codes from 0x80
  // up from being sign-extended into the upper bits.
  for (char c : kExpectedIdentification) crc = CRC32Calc(crc, static_cast<unsigned char>(c));
  crc = CRC32Calc(crc, version);
  crc = CRC32Calc(crc, build);
  return crc;
}

void SettingsDump::Send_vupar_FileString() {
  // Converted before the length check, so the limit counts the bytes that are sent: a two-byte
  // UTF-8 "ä" counts once.
  const std::string text = to_single_bytes(textBox_Send_vupar_FileString_.text());
  if (text.size() > kSingleSettingMaxLength) {
    form_.message_box(std::string(kSendTitle), std::string(kStringTooLong), MessageIcon::Information,
                      MessageButtons::Ok);
    return;
  }
  if (tx_.Control_Query(kSingleSettingAddress, "?SD" + text)) {
    tx_.CommError();
    return;
  }
  const std::string_view reply = tx_.reply();
  // An empty reply or one that does not start with a digit is no verdict;
  // reading it as 0 would report a setting as taken that was not.
  const char first = reply.empty() ? '\0' : reply.front();
  const bool is_hex =
      (first >= '0' && first <= '9') || (first >= 'A' && first <= 'F') || (first >= 'a' && first <= 'f');
  // -1 falls through to the unknown-feedback box, as do the digits 2 to F.
  const int answer = is_hex ? HEXtoNr(first) : -1;
  if (answer == 0) {
    form_.message_box(std::string(kSendTitle), std::string(kStringAccepted), MessageIcon::Information,
                      MessageButtons::Ok);
  } else if (answer == 1) {
    form_.message_box(std::string(kSendTitle), std::string(kCrcWrong), MessageIcon::Error,
                      MessageButtons::Ok);
  } else {
    form_.message_box(std::string(kSendTitle), std::string(kUnknownFeedback), MessageIcon::Error,
                      MessageButtons::Ok);
  }
}

}  // namespace qrm
