#pragma once
// The Intel HEX text of a firmware file, as the update reads it. The update
// does not interpret the records: it forwards the file's lines as they are and
// leaves programming to the device's boot loader. Before the device is
// touched, though, the whole text is checked once, so that a file which
// cannot work never costs an erased device: every non-empty line must be a
// record whose length and checksum are right, of a type the format knows,
// every line must fit into one data message, an end-of-file record must be
// present and nothing may follow it, extended address records must carry
// their two bytes, and no byte of the image may be written twice (two
// images joined into one file, or one record repeated).
//
// A line is what one read takes: characters up to and including a line feed
// (or the end of the text), with at most two trailing terminator characters
// (CR or LF) dropped. LF and CR LF files therefore give the same lines.

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/frame_codec.h"

namespace qrm {

// "?BS" and the 8-digit length come before the data characters of a message.
inline constexpr std::size_t kDataMessageHeader = 11;
// What one frame leaves for the data characters of a data message.
inline constexpr std::size_t kMaxDataCharacters = kMaxPayload - kDataMessageHeader;

struct HexLine {
  std::string_view text;       // without its terminator
  std::size_t next = 0;        // where the following line starts
  bool ended_with_lf = false;  // counts for the progress display
};

// Takes the line that starts at `pos` (pos < text.size()).
HexLine take_hex_line(std::string_view text, std::size_t pos);

// The number of line-feed characters, the progress display's maximum.
std::size_t count_line_feeds(std::string_view text);

// ":" followed by hex digits (either case): count, 4 address digits, type,
// count data bytes and the checksum, which makes the sum of all bytes 0.
bool is_hex_record(std::string_view line);
// A valid record of type 01. Its byte count, 00 by the format, is left to the
// boot loader to judge.
bool is_end_of_file_record(std::string_view line);

inline constexpr int kLinesPerMessage = 10;

struct MessageLines {
  std::size_t next = 0;        // where the next message starts
  int lines = 0;               // lines taken, blank ones included
  int line_feeds = 0;          // of these, the ones that ended with a line feed
  bool line_too_long = false;  // the first line alone does not fit; nothing taken
};

// Appends to `data` the lines of one data message, starting at `pos`: up to
// ten, and never more than the frame holds; a line that would not fit any
// more opens the next message.
MessageLines take_message_lines(std::string_view text, std::size_t pos, std::string& data,
                                std::size_t max_data = kMaxDataCharacters);

enum class HexFault {
  None,
  BadRecord,          // a non-empty line that is no valid record
  LineTooLong,        // a line that no data message can hold
  NoEndRecord,        // no end-of-file record anywhere
  AfterEndRecord,     // a record after the end-of-file record
  UnknownType,        // a record type other than 00 to 05
  BadAddressRecord,   // an extended address record without its two bytes
  AddressWrittenTwice,  // a data record writes a byte an earlier one wrote
};

struct HexCheck {
  HexFault fault = HexFault::None;
  std::size_t line = 0;  // 1-based number of the first bad line
  bool ok() const { return fault == HexFault::None; }
};

// Stops at the first bad line.
HexCheck check_hex_text(std::string_view text, std::size_t max_line_length = kMaxDataCharacters);

// The text the update reports for a failed check, naming the line.
std::string hex_check_message(const HexCheck& check);

}  // namespace qrm
