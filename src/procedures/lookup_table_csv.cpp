/*
 * Turns a semicolon-separated instruction list into a table of two-word records and formats that
 * table's pages for the device. read_lookup_table_csv checks the title, cuts each following line
 * into three fields and has LUT_EnummerateAndSave encode and append them, stopping at the first
 * fault with its line number. Once the lines are in, the CRC of the records before the EOF record
 * is stored in that record. lut_page_payload relies on this order, as it copies the records as
 * they stand and checks nothing but the page number.
 */
#include "procedures/lookup_table_csv.h"

#include <array>
#include <optional>

#include "files/settings_dump.h"
#include "protocol/frame_codec.h"

namespace qrm {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr char kFieldSeparator = ';';

// How Field 1 and Field 2 of an instruction are read.
enum class Field1Kind { Keywords, UInt24, RampTime, Ignored };
// Int32 and Float32 are converted for every line of their instruction, WaitTime only when Field 1
// asks for it, and Ignored text is not looked at.
enum class Field2Kind { Int32, Float32, WaitTime, Ignored };

struct Keyword {
  std::string_view text;
  std::uint32_t value;
};

// One row of the encoding table. The field1_keywords are searched only when field1 is Keywords;
// the other rows leave them empty.
struct Instruction {
  std::string_view keyword;
  std::uint8_t code;
  Field1Kind field1;
  std::array<Keyword, 2> field1_keywords;
  Field2Kind field2;
};

// In the order the keywords are compared.
constexpr Instruction kInstructions[] = {
    {"TABLE_INFO",
     lut_code::kTableInfo,
     Field1Kind::Keywords,
     {{{"START", 0}, {"END", 1}}},
     Field2Kind::Int32},
    {"SIN_RAMP_TO",
     lut_code::kSinRampTo,
     Field1Kind::Keywords,
     {{{"FROM_ACT", 0}, {"FROM_NOM", 1}}},
     Field2Kind::Float32},
    {"REPEAT_MARK",
     lut_code::kRepeatMark,
     Field1Kind::Keywords,
     {{{"START", 0}, {"END", 1}}},
     Field2Kind::Ignored},
    {"LIN_RAMP_TIME", lut_code::kLinRampTime, Field1Kind::RampTime, {}, Field2Kind::Float32},
    // "ENABLE" is 2: the device's own code for an enabled output.
    {"STATUS",
     lut_code::kStatus,
     Field1Kind::Keywords,
     {{{"DISABLE", 0}, {"ENABLE", 2}}},
     Field2Kind::Ignored},
    // Field 2 of WAIT depends on Field 1 ("TIME" only); see encode().
    {"WAIT", lut_code::kWait, Field1Kind::Keywords, {{{"FOREVER", 0}, {"TIME", 1}}}, Field2Kind::WaitTime},
    {"SET_FLOAT", lut_code::kSetFloat, Field1Kind::UInt24, {}, Field2Kind::Float32},
    {"SET_INT", lut_code::kSetInt, Field1Kind::UInt24, {}, Field2Kind::Int32},
    {"TILL_TEMP_STABLE", lut_code::kTillTempStable, Field1Kind::Ignored, {}, Field2Kind::Ignored},
    {"EOF", lut_code::kEof, Field1Kind::Ignored, {}, Field2Kind::Ignored},
};
// Must stay equal to the value that the WAIT row gives "TIME", since encode() compares the encoded
// Field 1 with it.
constexpr std::uint32_t kWaitTime = 1;

// The shared parser takes a group separator anywhere in the integer part, so
// in a German file "25.5" would read as 255. A program value that far off
// must not reach the device: group separators are taken only where they
// separate groups of three digits.
bool group_separators_well_placed(std::string_view text, const NumberFormat& format) {
  // Only the grouping is judged here; whether the text is a number at all is left to parse_float.
  // With "." as group and "," as decimal separator, "1.234,5" passes, "25.5" fails for its last
  // group of one digit, and "1234.567" fails for its first group of four.
  const std::string& group = format.group_separator();
  if (group.empty()) return true;
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t b = text.find_first_not_of(kBlanks);
  // A blank text has no misplaced separator, so it passes on to the parser.
  if (b == std::string_view::npos) return true;
  text = text.substr(b, text.find_last_not_of(kBlanks) - b + 1);
  // A no-break space as group separator also stands for a plain space.
  const bool space_too = group == "\u00A0" || group == "\u202F";
  const std::string& decimal = format.decimal_separator();
  std::size_t digits = 0;
  bool grouped = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    // Digits after the decimal separator are not grouped, so the scan ends there.
    if (!decimal.empty() && rest.starts_with(decimal)) break;
    const bool is_group = rest.starts_with(group);
    if (is_group || (space_too && rest.front() == ' ')) {
      // The first group may have one to three digits; each later one needs exactly three. A
      // separator with no digit before it is refused.
      if (digits == 0 || digits > 3 || (grouped && digits != 3)) return false;
      grouped = true;
      digits = 0;
      // A separator can be several bytes long in UTF-8, but a plain space standing in for it is
      // one.
      i += is_group ? group.size() : 1;
      continue;
    }
    const char c = rest.front();
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == 'e' || c == 'E') {
      // The digits of an exponent must not count towards the last group.
      break;
    }
    ++i;
  }
  // The last group has no separator after it and is checked here. Without any separator the number
  // of digits is free, so "1234567" passes.
  return !grouped || digits == 3;
}

std::optional<float> read_float(std::string_view text, const NumberFormat& format) {
  if (!group_separators_well_placed(text, format)) return std::nullopt;
  return format.parse_float(text);
}

// The code takes the low byte and Field 1 the 24 bits above it: Field 1 = 1000 (0x3E8) adds
// 0x3E800 to the code. Larger values would lose their top bits, so encode() checks the range
// first.
std::uint32_t make_word0(std::uint8_t code, std::uint32_t field1) { return code | (field1 << 8); }

// Encodes one line into `record`; returns the error number.
int encode(std::string_view instruction, std::string_view field1, std::string_view field2,
           const NumberFormat& format, sLUT_Data_Record& record) {
  const Instruction* in = nullptr;
  for (const Instruction& candidate : kInstructions) {
    // The match is exact: a different case or a blank beside the keyword makes the instruction
    // unknown.
    if (candidate.keyword == instruction) {
      in = &candidate;
      break;
    }
  }
  if (!in) return lut_error::kInstruction;
  // word1 starts at 0 and keeps that value when Field 2 is not read. The record is filled in step
  // by step, so it is only complete when kNone is returned.
  record = sLUT_Data_Record{make_word0(in->code, 0), 0};

  std::uint32_t f1 = 0;
  switch (in->field1) {
    case Field1Kind::Keywords: {
      bool found = false;
      for (const Keyword& k : in->field1_keywords) {
        if (k.text == field1) {
          f1 = k.value;
          found = true;
          break;
        }
      }
      // A keyword valid for another instruction is still an error here, because only this row's
      // two are compared.
      if (!found) return lut_error::kField1Keyword;
      break;
    }
    case Field1Kind::RampTime:
    case Field1Kind::UInt24: {
      const std::optional<std::int32_t> v = format.parse_int32(field1);
      if (!v) return lut_error::kField1UInt24;
      // Tested before the general range, so a negative ramp time is reported as too short and not
      // as a failed UInt24 conversion.
      if (in->field1 == Field1Kind::RampTime && *v < kLutMinRampTimeMs) return lut_error::kField1RampTime;
      // A negative value number would wrap into a valid-looking one.
      if (*v < 0 || static_cast<std::uint32_t>(*v) > kLutMaxField1) return lut_error::kField1UInt24;
      f1 = static_cast<std::uint32_t>(*v);
      break;
    }
    case Field1Kind::Ignored:
      break;
  }
  record.word0 = make_word0(in->code, f1);

  switch (in->field2) {
    case Field2Kind::Int32: {
      const std::optional<std::int32_t> v = format.parse_int32(field2);
      if (!v) return lut_error::kField2Int32;
      // A negative number keeps its two's complement bits: -1 becomes 0xFFFFFFFF.
      record.word1 = static_cast<std::uint32_t>(*v);
      break;
    }
    case Field2Kind::Float32: {
      const std::optional<float> v = read_float(field2, format);
      if (!v) return lut_error::kField2Float32;
      record.word1 = float_bits(*v);
      break;
    }
    case Field2Kind::WaitTime: {
      // WAIT with FOREVER accepts any text in Field 2 and leaves word1 at 0.
      if (f1 != kWaitTime) break;
      const std::optional<std::int32_t> v = format.parse_int32(field2);
      // Zero is accepted; a negative time would turn into a very long one when stored unsigned.
      if (!v || *v < 0) return lut_error::kField2PositiveInt32;
      record.word1 = static_cast<std::uint32_t>(*v);
      break;
    }
    case Field2Kind::Ignored:
      break;
  }
  return lut_error::kNone;
}

// Replaces the first "%d" only; a pattern without one comes back unchanged.
std::string with_line(std::string_view pattern, int line) {
  std::string out(pattern);
  const std::size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(line));
  return out;
}

// Splits the text into lines ending with CR LF, LF or CR; a last line without
// an ending counts too.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // Hands out views into the text, so the text must outlive them. "A\r\nB" gives "A" and "B",
  // while "A\n\nB" gives an empty line in between, which keeps the line numbers true.
  bool next(std::string_view& line) {
    // A line ending at the very end of the text does not produce an extra empty line.
    if (pos_ >= text_.size()) return false;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    line = text_.substr(pos_, end - pos_);
    if (end < text_.size() && text_[end] == '\r') {
      // CR and a directly following LF are taken as one ending; otherwise each such line would be
      // counted twice.
      ++end;
      if (end < text_.size() && text_[end] == '\n') ++end;
    } else if (end < text_.size()) {
      ++end;
    }
    pos_ = end;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

LutLoadResult failure(LutLoadFailure kind, int line, std::string message, std::string_view info,
                      int error_nr = 0) {
  return LutLoadResult{kind, error_nr, line, std::move(message), std::string(info)};
}

}  // namespace

// The error number is the index into the list, so the order of the messages must follow the
// lut_error codes.
std::string lut_error_message(int error_nr, int line) {
  static constexpr std::string_view kMessages[] = {
      "",
      "Error in Instruction Enummeration on Line %d",
      "Error in Field1 Enummeration on Line %d",
      "Error in Field2 Conversion on Line %d (Int32 expected)",
      "Error in Field1 Conversion on Line %d (UInt24 expected)",
      "Error in Field2 Conversion on Line %d (Float32 expected)",
      "Error in Field2 Conversion on Line %d (Positive Int32 expected)",
      "Error in Field1 Value Range on Line %d (min Value is 10ms)",
  };
  // Number 0 stands for no error and gives an empty text, as does a number outside the list.
  if (error_nr <= 0 || error_nr >= static_cast<int>(std::size(kMessages))) return {};
  return with_line(kMessages[error_nr], line);
}

// Returns 0 when the record was appended, 1 otherwise. A full table also returns 1 but leaves
// ErrorNr as it was, so the caller has to tell that case apart by the record count.
std::int32_t LUT_EnummerateAndSave(LutTable& table, std::string_view Instruction, std::string_view Field1,
                                   std::string_view Field2, std::int32_t& ErrorNr,
                                   const NumberFormat& format) {
  if (table.LUT_NrOfRecords >= kLutMaxRecords) return 1;
  sLUT_Data_Record record;
  const int error = encode(Instruction, Field1, Field2, format, record);
  if (error != lut_error::kNone) {
    ErrorNr = error;
    return 1;
  }
  // The count moves only after a successful encoding, so a faulty line leaves no record behind.
  table.LUT_Records[table.LUT_NrOfRecords++] = record;
  return 0;
}

// word0 goes in before word1; swapping them would change the checksum.
std::uint32_t LUT_AddCRC(std::uint32_t CRC, const sLUT_Data_Record& data) {
  CRC = CRC32Calc(CRC, data.word0);
  return CRC32Calc(CRC, data.word1);
}

// Stops at the first EOF record and overwrites its word1. With two instructions before EOF, four
// words enter the CRC; the EOF record itself and anything after it do not. False means that no EOF
// record was found.
bool LUT_AddCRC_ToTable(LutTable& Rec) {
  std::uint32_t crc = kCrc32Start;
  for (std::uint32_t i = 0; i < Rec.LUT_NrOfRecords; ++i) {
    sLUT_Data_Record& r = Rec.LUT_Records[i];
    if (r.code() == lut_code::kEof) {
      r.word1 = crc;
      return true;
    }
    crc = LUT_AddCRC(crc, r);
  }
  return false;
}

LutLoadResult read_lookup_table_csv(std::string_view text, const NumberFormat& format, LutTable& table) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  LineReader lines(text);
  std::string_view line;
  if (!lines.next(line) || line != kLutTitleLine)
    return failure(LutLoadFailure::Title, 1, std::string(kLutTitleWrongMessage), kLutTitleWrongInfo);

  // A wrong title leaves the table untouched. From here on the old contents are given up, and a
  // later failure leaves the lines encoded so far in the table.
  table.LUT_NrOfRecords = 0;
  int number = 1;
  while (lines.next(line)) {
    ++number;
    // Only the first two separators split the line: "a;b;c;d" gives a Field 2 of "c;d". A blank
    // line has no separators and is refused, also at the end of the file.
    const std::size_t first = line.find(kFieldSeparator);
    const std::size_t second =
        first == std::string_view::npos ? first : line.find(kFieldSeparator, first + 1);
    if (second == std::string_view::npos)
      return failure(LutLoadFailure::Read, number,
                     with_line("Line %d does not hold three fields separated by ';'.", number),
                     kLutReadErrorInfo);
    // Asked before encoding, because LUT_EnummerateAndSave would refuse a full table without an
    // error number and the message would be empty.
    if (table.LUT_NrOfRecords >= kLutMaxRecords)
      return failure(
          LutLoadFailure::TooMany, number,
          with_line("Too many Instructions: Line %d does not fit into the table of 8192 Records.", number),
          kLutEncodingErrorInfo);
    std::int32_t error = 0;
    if (LUT_EnummerateAndSave(table, line.substr(0, first), line.substr(first + 1, second - first - 1),
                              line.substr(second + 1), error, format) != 0)
      return failure(LutLoadFailure::Encoding, number, lut_error_message(error, number),
                     kLutEncodingErrorInfo, error);
  }
  // Tested before the EOF search, which would fail for an empty table too and give the less
  // fitting message.
  if (table.LUT_NrOfRecords == 0)
    return failure(LutLoadFailure::NoRecords, number, "The CSV File holds no Instructions after its Title.",
                   kLutEncodingErrorInfo);
  if (!LUT_AddCRC_ToTable(table))
    return failure(LutLoadFailure::NoEof, number,
                   with_line("The CSV File has no EOF Line (read up to Line %d).", number),
                   kLutEncodingErrorInfo);
  // A successful result carries the number of the last line read.
  return LutLoadResult{LutLoadFailure::None, 0, number, {}, std::string(kLutLoadedInfo)};
}

std::string lut_page_payload(const LutTable& table, std::uint32_t page) {
  // Pages count from 0; one beyond the table gives an empty payload, which the caller must not
  // take for a page.
  if (page >= kLutMaxRecords / kLutRecordsPerPage) return {};
  std::string out = "?LT1";
  // The reserved size is the four command characters, eight digits for the page number and two
  // digits for each byte of the page.
  out.reserve(4 + 8 + 2 * kLutPageBytes);
  append_ul_hex(out, page);
  const std::size_t first = static_cast<std::size_t>(page) * kLutRecordsPerPage;
  // Always formats a full page, whatever LUT_NrOfRecords says, so the payload's length does not
  // depend on the number of instructions.
  for (std::size_t i = first; i < first + kLutRecordsPerPage; ++i) {
    const sLUT_Data_Record& r = table.LUT_Records[i];
    // The bytes of each word go out lowest first: 0x12345678 is written as 78 56 34 12. Shifting
    // by 0, 8, 16 and 24 and cutting to eight bits makes this independent of the host's byte
    // order.
    for (std::uint32_t word : {r.word0, r.word1})
      for (int byte = 0; byte < 4; ++byte) append_uc_hex(out, static_cast<std::uint8_t>(word >> (8 * byte)));
  }
  return out;
}

}  // namespace qrm
