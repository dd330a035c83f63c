/*
 * Splits HEX text into lines, validates it as a whole and packs its lines into data messages. The
 * check and the packing both cut lines with take_hex_line and share the same default size limit,
 * so a line that passes the one also fits the other. check_hex_text accepts a line as a record
 * before it reads any field from it, because the field readers do no bounds checks. It then
 * follows the address base from record to record and enters each data record into WrittenRanges to
 * find bytes written twice.
 */
#include "procedures/hex_file.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

namespace qrm {

namespace {

constexpr char kRecordMark = ':';
// Two digits of count, four of address, two of type and two of checksum.
constexpr std::size_t kRecordOverheadDigits = 10;  // count, address, type, checksum
constexpr std::uint32_t kDataType = 0x00;
constexpr std::uint32_t kEndOfFileType = 0x01;
constexpr std::uint32_t kExtendedSegmentType = 0x02;
constexpr std::uint32_t kExtendedLinearType = 0x04;
constexpr std::uint32_t kLastKnownType = 0x05;
constexpr std::uint32_t kExtendedAddressBytes = 2;

constexpr const char* kReadError = "Hex File Read Error";
constexpr const char* kLineTooLong = "Hex line too long";

bool is_terminator(char c) { return c == '\n' || c == '\r'; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The caller must make sure that both positions exist and hold hex digits.
std::uint32_t byte_at(std::string_view line, std::size_t digit) {
  return HEXtoChar(line[digit], line[digit + 1]);
}

// The bytes of a valid record, by the positions of the format.
std::uint32_t record_count(std::string_view line) { return byte_at(line, 1); }
// The high byte comes first: address digits "0120" give 0x01 << 8 | 0x20 = 0x0120.
std::uint32_t record_offset(std::string_view line) { return byte_at(line, 3) << 8 | byte_at(line, 5); }
std::uint32_t record_type(std::string_view line) { return byte_at(line, 7); }
// Reads the first two data bytes, so the record's count must have been tested before.
std::uint32_t record_word(std::string_view line) { return byte_at(line, 9) << 8 | byte_at(line, 11); }

// The bytes the data records have written so far, as ranges [first, end)
// keyed by their first address; touching ranges are not merged, which keeps
// the line of each at hand.
class WrittenRanges {
 public:
  // False when [first, end) shares a byte with a range taken before.
  bool take(std::uint64_t first, std::uint64_t end) {
    // A data record without data bytes writes nothing and cannot collide.
    if (first == end) return true;
    // The stored ranges never overlap, so only the neighbours on either side need a look. With [0,
    // 16) and [32, 48) taken, [16, 32) fits between them, while [8, 24) fails because the range
    // before it ends at 16, past 8.
    auto next = ranges_.lower_bound(first);
    if (next != ranges_.end() && next->first < end) return false;
    if (next != ranges_.begin() && std::prev(next)->second > first) return false;
    ranges_.emplace_hint(next, first, end);
    return true;
  }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;
};

}  // namespace

// For "abc\r\n" at position 0 the text is "abc" and next is 5. The text is a view into the
// caller's buffer, which must outlive it.
HexLine take_hex_line(std::string_view text, std::size_t pos) {
  const std::size_t lf = text.find('\n', pos);
  const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
  std::string_view line = text.substr(pos, end - pos);
  // Stops after two characters, so "ab\r\r\n" keeps one CR and is later refused as a bad record.
  for (int dropped = 0; dropped < 2 && !line.empty() && is_terminator(line.back()); ++dropped)
    line.remove_suffix(1);
  return {line, end, lf != std::string_view::npos};
}

std::size_t count_line_feeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The order of the tests matters: the length and the digits must be known good before byte_at
// reads the count. ":00000001FF" has 11 characters for a count of 0, and its bytes add up to
// 0x100, which is 0 in eight bits.
bool is_hex_record(std::string_view line) {
  if (line.size() < 1 + kRecordOverheadDigits || line.front() != kRecordMark) return false;
  const std::string_view digits = line.substr(1);
  if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return false;
  if (line.size() != 1 + kRecordOverheadDigits + 2 * std::size_t{byte_at(line, 1)}) return false;
  std::uint8_t sum = 0;
  // The length test leaves an even number of digits after the mark, so reading in pairs stays
  // inside the line.
  for (std::size_t i = 1; i < line.size(); i += 2) sum = static_cast<std::uint8_t>(sum + byte_at(line, i));
  return sum == 0;
}

bool is_end_of_file_record(std::string_view line) {
  return is_hex_record(line) && record_type(line) == kEndOfFileType;
}

MessageLines take_message_lines(std::string_view text, std::size_t pos, std::string& data,
                                std::size_t max_data) {
  MessageLines out;
  out.next = pos;
  std::size_t length = 0;
  while (out.lines < kLinesPerMessage && out.next < text.size()) {
    const HexLine line = take_hex_line(text, out.next);
    // max_data limits what this call appends and leaves out what `data` held before. With a limit
    // of 100 and lines of 43 characters, two are taken (86) and the third, which would make 129,
    // waits for the next message.
    if (length + line.text.size() > max_data) {
      out.line_too_long = out.lines == 0;
      break;
    }
    // The terminators are not sent; each record's own ":" marks where it begins.
    data.append(line.text);
    length += line.text.size();
    out.next = line.next;
    ++out.lines;
    if (line.ended_with_lf) ++out.line_feeds;
  }
  return out;
}

// Faults are tested in a fixed order for each line, so an overlong line is reported as such even
// when it is no valid record either.
HexCheck check_hex_text(std::string_view text, std::size_t max_line_length) {
  bool end_seen = false;
  std::uint64_t base = 0;  // from the last extended address record
  WrittenRanges written;
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const HexLine line = take_hex_line(text, pos);
    pos = line.next;
    ++number;
    if (line.text.size() > max_line_length) return {HexFault::LineTooLong, number};
    // Blank lines are counted in the numbering but otherwise ignored, also after the end-of-file
    // record.
    if (line.text.empty()) continue;
    if (!is_hex_record(line.text)) return {HexFault::BadRecord, number};
    // A second image joined on would be written over the first.
    if (end_seen) return {HexFault::AfterEndRecord, number};
    const std::uint32_t type = record_type(line.text);
    if (type > kLastKnownType) return {HexFault::UnknownType, number};
    if (type == kExtendedSegmentType || type == kExtendedLinearType) {
      if (record_count(line.text) != kExtendedAddressBytes) return {HexFault::BadAddressRecord, number};
      const std::uint64_t word = record_word(line.text);
      // The new base replaces the old one. A word of 0x0800 gives 0x08000000 in a linear record
      // and 0x8000 in a segment record.
      base = type == kExtendedLinearType ? word << 16 : word << 4;
    } else if (type == kDataType) {
      // The sum is kept in 64 bits, so a record at the top of the 32-bit range does not wrap round
      // to address 0.
      const std::uint64_t first = base + record_offset(line.text);
      if (!written.take(first, first + record_count(line.text))) return {HexFault::AddressWrittenTwice, number};
    }
    end_seen = end_seen || type == kEndOfFileType;
  }
  if (!end_seen) return {HexFault::NoEndRecord, number + 1};
  return {};
}

std::string hex_check_message(const HexCheck& check) {
  const std::string line = "\nLine " + std::to_string(check.line);
  switch (check.fault) {
    case HexFault::LineTooLong:
      return kLineTooLong + line;
    case HexFault::BadRecord:
      return kReadError + line;
    case HexFault::NoEndRecord:
      // This message leaves the line number out, since no single line is at fault.
      return std::string(kReadError) + "\nNo end-of-file record";
    case HexFault::AfterEndRecord:
      return kReadError + line + ": a record after the end-of-file record";
    case HexFault::UnknownType:
      return kReadError + line + ": unknown record type";
    case HexFault::BadAddressRecord:
      return kReadError + line + ": an extended address record needs 2 bytes";
    case HexFault::AddressWrittenTwice:
      return kReadError + line + ": an address an earlier record wrote";
    case HexFault::None:
      break;
  }
  return {};
}

}  // namespace qrm
