#include "procedures/hex_file.h"

#include <algorithm>
#include <cstdint>

namespace qrm {

namespace {

constexpr char kRecordMark = ':';
constexpr std::size_t kRecordOverheadDigits = 10;  // count, address, type, checksum
constexpr std::uint32_t kEndOfFileType = 0x01;

bool is_terminator(char c) { return c == '\n' || c == '\r'; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::uint32_t byte_at(std::string_view line, std::size_t digit) {
  return HEXtoChar(line[digit], line[digit + 1]);
}

}  // namespace

HexLine take_hex_line(std::string_view text, std::size_t pos) {
  const std::size_t lf = text.find('\n', pos);
  const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
  std::string_view line = text.substr(pos, end - pos);
  for (int dropped = 0; dropped < 2 && !line.empty() && is_terminator(line.back()); ++dropped)
    line.remove_suffix(1);
  return {line, end, lf != std::string_view::npos};
}

std::size_t count_line_feeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool is_hex_record(std::string_view line) {
  if (line.size() < 1 + kRecordOverheadDigits || line.front() != kRecordMark) return false;
  const std::string_view digits = line.substr(1);
  if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return false;
  if (line.size() != 1 + kRecordOverheadDigits + 2 * std::size_t{byte_at(line, 1)}) return false;
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < line.size(); i += 2) sum = static_cast<std::uint8_t>(sum + byte_at(line, i));
  return sum == 0;
}

bool is_end_of_file_record(std::string_view line) {
  return is_hex_record(line) && byte_at(line, 7) == kEndOfFileType;
}

MessageLines take_message_lines(std::string_view text, std::size_t pos, std::string& data,
                                std::size_t max_data) {
  MessageLines out;
  out.next = pos;
  std::size_t length = 0;
  while (out.lines < kLinesPerMessage && out.next < text.size()) {
    const HexLine line = take_hex_line(text, out.next);
    if (length + line.text.size() > max_data) {
      out.line_too_long = out.lines == 0;
      break;
    }
    data.append(line.text);
    length += line.text.size();
    out.next = line.next;
    ++out.lines;
    if (line.ended_with_lf) ++out.line_feeds;
  }
  return out;
}

HexCheck check_hex_text(std::string_view text, std::size_t max_line_length) {
  bool end_seen = false;
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const HexLine line = take_hex_line(text, pos);
    pos = line.next;
    ++number;
    if (line.text.size() > max_line_length) return {HexFault::LineTooLong, number};
    if (line.text.empty()) continue;
    if (!is_hex_record(line.text)) return {HexFault::BadRecord, number};
    end_seen = end_seen || is_end_of_file_record(line.text);
  }
  if (!end_seen) return {HexFault::NoEndRecord, number + 1};
  return {};
}

}  // namespace qrm
