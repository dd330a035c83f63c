#pragma once
// Lookup-table programs as the user writes them: a CSV file of instructions
// ("Instruction;Field 1;Field 2" as its title line) read into the device's
// table memory of 8-byte records, closed by an EOF record that carries the
// CRC-32 of every record before it, and cut into the 256-byte pages the
// device takes one at a time.
//
// Everything here is pure: text in, records and messages out. A load either
// gives a whole table or an error naming the line; it never leaves a table
// half overwritten, because the caller's table is only replaced when the
// whole file has been read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/number_format.h"
#include "protocol/lookup_table_codes.h"

namespace qrm {

// The device's table memory and its pages.
inline constexpr std::size_t kLutMaxRecords = 8192;
inline constexpr std::size_t kLutRecordBytes = 8;
inline constexpr std::size_t kLutPageBytes = 256;
inline constexpr std::size_t kLutRecordsPerPage = kLutPageBytes / kLutRecordBytes;
inline constexpr std::uint32_t kLutMaxField1 = 0xFFFFFF;
inline constexpr std::int32_t kLutMinRampTimeMs = 10;

inline constexpr std::string_view kLutTitleLine = "Instruction;Field 1;Field 2";

// One encoded instruction: the first word holds the code (bits 0 to 7) and
// Field 1 (bits 8 to 31), the second word Field 2 (in the EOF record the
// table CRC). Both go to the device least significant byte first.
struct sLUT_Data_Record {
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;

  std::uint8_t code() const { return static_cast<std::uint8_t>(word0 & 0xFF); }
  std::uint32_t field1() const { return word0 >> 8; }
  friend bool operator==(const sLUT_Data_Record&, const sLUT_Data_Record&) = default;
};

// The table memory: all 8192 records, and how many the last load produced.
struct LutTable {
  std::vector<sLUT_Data_Record> LUT_Records = std::vector<sLUT_Data_Record>(kLutMaxRecords);
  std::uint32_t LUT_NrOfRecords = 0;

  // Pages that hold the counted records (the count divided by 32, rounded up).
  std::uint32_t page_count() const {
    return static_cast<std::uint32_t>((LUT_NrOfRecords + kLutRecordsPerPage - 1) / kLutRecordsPerPage);
  }
};

// The error numbers of one line's encoding.
namespace lut_error {
inline constexpr int kNone = 0;
inline constexpr int kInstruction = 1;
inline constexpr int kField1Keyword = 2;
inline constexpr int kField2Int32 = 3;
inline constexpr int kField1UInt24 = 4;
inline constexpr int kField2Float32 = 5;
inline constexpr int kField2PositiveInt32 = 6;
inline constexpr int kField1RampTime = 7;
}  // namespace lut_error

// The message of an encoding error for the line `line` ("... on Line %d").
std::string lut_error_message(int error_nr, int line);

// Encodes one line into the record at LUT_NrOfRecords and counts it. Returns
// 0 on success; 1 with ErrorNr set (1 to 7) and the count unchanged on an
// error. A full table is the caller's check.
std::int32_t LUT_EnummerateAndSave(LutTable& table, std::string_view Instruction, std::string_view Field1,
                                   std::string_view Field2, std::int32_t& ErrorNr,
                                   const NumberFormat& format);

// Folds one record (first word, then second word) into the CRC.
std::uint32_t LUT_AddCRC(std::uint32_t CRC, const sLUT_Data_Record& data);
// Stores the CRC of the records before the first EOF record in that record.
// Returns false, storing nothing, when no counted record is an EOF record.
bool LUT_AddCRC_ToTable(LutTable& Rec);

// What went wrong with a load, and the texts to show for it.
enum class LutLoadFailure {
  None,
  Title,      // first line is not the title
  Read,       // the file could not be read, or a line lacks its fields
  Encoding,   // a line's instruction or fields are wrong (error 1 to 7)
  TooMany,    // more instruction lines than the table memory holds
  NoEof,      // no EOF line, so there is nowhere to put the CRC
  NoRecords,  // the title and nothing else
};

struct LutLoadResult {
  LutLoadFailure failure = LutLoadFailure::None;
  int error_nr = 0;     // 1 to 7 for Encoding
  int line = 0;         // the line the failure is on (the title is line 1)
  std::string message;  // the error box's text
  std::string info;     // the info label's text

  bool ok() const { return failure == LutLoadFailure::None; }
};

inline constexpr std::string_view kLutLoadedInfo = "Lookup Table loaded successfull";
inline constexpr std::string_view kLutTitleWrongInfo = "CSV Title is wrong!";
inline constexpr std::string_view kLutTitleWrongMessage =
    "The Title of the CSV File must be 'Instruction;Field 1;Field 2'.";
inline constexpr std::string_view kLutReadErrorInfo = "CSV File read Error!";
inline constexpr std::string_view kLutEncodingErrorInfo = "Error while Enummeration.";

// Reads a whole CSV file's text into `table`: on success the records, their
// count and the CRC in the EOF record; on failure `table` may hold part of
// the file and must be thrown away. Records beyond the count keep what
// `table` held. A UTF-8 byte-order mark before the title is skipped.
LutLoadResult read_lookup_table_csv(std::string_view text, const NumberFormat& format, LutTable& table);

// The page message "?LT1" + page number (8 hex digits) + the page's 256
// bytes, two hex digits each, in memory order. An empty text for a page
// beyond the table memory.
std::string lut_page_payload(const LutTable& table, std::uint32_t page);
inline constexpr std::string_view kLutAnalysisPayload = "?LT2";

}  // namespace qrm
