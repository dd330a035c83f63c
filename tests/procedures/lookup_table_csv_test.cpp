// The lookup-table CSV reader and encoder: the worked example with its
// records and page text, every single-line rule, the CRC, and the files that
// must be refused (too long, no EOF, no records, misread numbers).

#include "procedures/lookup_table_csv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/settings_dump.h"

namespace qrm {
namespace {

// The decimal separator comes first, then the group separator; the German format swaps the two.
const NumberFormat kEnglish{".", ","};
const NumberFormat kGerman{",", "."};

// The ending follows every line, the last one included, so a file built here never stops in the
// middle of a line.
std::string file(const std::vector<std::string>& lines, std::string_view ending = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + std::string(ending);
  return out;
}

const std::vector<std::string> kExample = {
    "Instruction;Field 1;Field 2",
    "TABLE_INFO;START;1",
    "LIN_RAMP_TIME;60000;25.5",
    "WAIT;TIME;1000",
    "TABLE_INFO;END;1",
    "EOF;;",
};

TEST(LookupTableCsv, WorkedExampleGivesItsFiveRecordsAndPageText) {
  // A lone CR must end a line just as LF and CRLF do, with identical records and page text for all
  // three.
  for (std::string_view ending : {"\r\n", "\n", "\r"}) {
    LutTable table;
    const LutLoadResult r = read_lookup_table_csv(file(kExample, ending), kEnglish, table);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.info, "Lookup Table loaded successfull");
    // The title gives no record but the EOF line does, so six lines make five records.
    ASSERT_EQ(table.LUT_NrOfRecords, 5u);
    // The low byte of the first word is the instruction code and the upper 24 bits hold field 1:
    // 60000 is 0xEA60, which with code 03 gives 0x00EA6003. The second word holds field 2, either
    // as an integer (1000 is 0x3E8) or as float bits (25.5 is 0x41CC0000). In the EOF record it
    // holds the CRC of the records before.
    const std::vector<sLUT_Data_Record> expected = {
        {0x00000000, 0x00000001}, {0x00EA6003, 0x41CC0000}, {0x00000105, 0x000003E8},
        {0x00000100, 0x00000001}, {0x000000FE, 0xE83BC596},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.LUT_Records[i], expected[i]) << i;
    const std::string page = lut_page_payload(table, 0);
    // A 12-character head and 32 records of 8 bytes at two digits each: 12 + 32 * 16 = 524.
    EXPECT_EQ(page.size(), 524u);
    EXPECT_EQ(page.substr(0, 12), "?LT100000000");
    // Five records take 80 digits, and each word goes out low byte first, so 0x00EA6003 reads
    // 0360EA00. The 27 unused records of the page are sent as 27 * 16 = 432 zeros.
    EXPECT_EQ(page.substr(12, 80),
              "00000000010000000360EA000000CC4105010000E80300000001000001000000FE00000096C53BE8");
    EXPECT_EQ(page.substr(92), std::string(432, '0'));
  }
}

TEST(LookupTableCsv, TableCrcOfOneRecordAndTheDumpStepAreOne) {
  LutTable table;
  table.LUT_Records[0] = {0x00000008, 0};
  // The EOF record marks where the CRC stops and is also where it is stored, so its second word
  // starts as 0 and is filled in by the call below.
  table.LUT_Records[1] = {lut_code::kEof, 0};
  table.LUT_NrOfRecords = 2;
  ASSERT_TRUE(LUT_AddCRC_ToTable(table));
  EXPECT_EQ(table.LUT_Records[1].word1, 0x28EDBC5Fu);
  // A record enters the CRC as its first word and then its second, each step continuing from the
  // previous result. Swapping the words would change the table CRC.
  EXPECT_EQ(LUT_AddCRC(kCrc32Start, table.LUT_Records[0]), CRC32Calc(CRC32Calc(kCrc32Start, 8), 0));
}

// One line and what it must turn into. The words matter only for a line that is accepted, and
// `error_nr` stays 0 when the line could not even be split into fields. Example: "SET_INT;5;-7"
// packs 5 above code 07 as 0x00000507 and stores -7 in two's complement as 0xFFFFFFF9.
struct LineCase {
  const char* line;
  LutLoadFailure failure;
  int error_nr;
  std::uint32_t word0;
  std::uint32_t word1;
};

// Each row is line 2, after the title and before an EOF line.
const LineCase kLines[] = {
    {"eof;;", LutLoadFailure::Encoding, 1, 0, 0},
    {"STATUS;Enable;", LutLoadFailure::Encoding, 2, 0, 0},
    {"STATUS;ENABLE;x", LutLoadFailure::None, 0, 0x00000204, 0},
    {"STATUS;DISABLE;", LutLoadFailure::None, 0, 0x00000004, 0},
    {"LIN_RAMP_TIME;9;20", LutLoadFailure::Encoding, 7, 0, 0},
    {"LIN_RAMP_TIME;-1;20", LutLoadFailure::Encoding, 7, 0, 0},
    {"LIN_RAMP_TIME;10;20", LutLoadFailure::None, 0, 0x00000A03, 0x41A00000},
    {"LIN_RAMP_TIME;16777215;20", LutLoadFailure::None, 0, 0xFFFFFF03, 0x41A00000},
    {"LIN_RAMP_TIME;16777216;20", LutLoadFailure::Encoding, 4, 0, 0},
    {"LIN_RAMP_TIME;1e3;20", LutLoadFailure::Encoding, 4, 0, 0},
    {"LIN_RAMP_TIME;100;x", LutLoadFailure::Encoding, 5, 0, 0},
    {"WAIT;TIME;-1", LutLoadFailure::Encoding, 6, 0, 0},
    {"WAIT;TIME;1.5", LutLoadFailure::Encoding, 6, 0, 0},
    {"WAIT;TIME; 0 ", LutLoadFailure::None, 0, 0x00000105, 0},
    {"WAIT;FOREVER;abc", LutLoadFailure::None, 0, 0x00000005, 0},
    {"WAIT;time;1", LutLoadFailure::Encoding, 2, 0, 0},
    {"SET_INT;5;1.5", LutLoadFailure::Encoding, 3, 0, 0},
    {"SET_INT;5;-7", LutLoadFailure::None, 0, 0x00000507, 0xFFFFFFF9},
    {"SET_INT;-5;1", LutLoadFailure::Encoding, 4, 0, 0},
    {"SET_FLOAT;5;abc", LutLoadFailure::Encoding, 5, 0, 0},
    {"SET_FLOAT;-1;1", LutLoadFailure::Encoding, 4, 0, 0},
    {"SET_FLOAT;16777215; -2.5E1 ", LutLoadFailure::None, 0, 0xFFFFFF06, 0xC1C80000},
    {"SIN_RAMP_TO;FROM_NOM;1.5;more;fields", LutLoadFailure::Encoding, 5, 0, 0},
    {"SIN_RAMP_TO;FROM_NOM;-1.5", LutLoadFailure::None, 0, 0x00000101, 0xBFC00000},
    {"SIN_RAMP_TO; FROM_ACT;1", LutLoadFailure::Encoding, 2, 0, 0},
    {"REPEAT_MARK;END;anything", LutLoadFailure::None, 0, 0x00000102, 0},
    {"TABLE_INFO;START;2147483648", LutLoadFailure::Encoding, 3, 0, 0},
    {"TABLE_INFO;END;-2147483648", LutLoadFailure::None, 0, 0x00000100, 0x80000000},
    {"TILL_TEMP_STABLE;;", LutLoadFailure::None, 0, 0x00000008, 0},
    {"TILL_TEMP_STABLE", LutLoadFailure::Read, 0, 0, 0},
    {"TILL_TEMP_STABLE;", LutLoadFailure::Read, 0, 0, 0},
    {"", LutLoadFailure::Read, 0, 0, 0},
};

TEST(LookupTableCsv, EverySingleLineRule) {
  // The rows sit on the edges of the rules. 16777215 is the largest 24-bit value and passes, while
  // 16777216 fails as error 4. A ramp time of -1 or 9 is a readable number below the minimum,
  // hence error 7 instead. Keywords must match exactly in case and blanks, whereas blanks around a
  // number are accepted. A line with fewer than two semicolons is a read error.
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.line);
    LutTable table;
    const LutLoadResult r =
        read_lookup_table_csv(file({"Instruction;Field 1;Field 2", c.line, "EOF;;"}), kEnglish, table);
    EXPECT_EQ(r.failure, c.failure);
    if (c.failure == LutLoadFailure::None) {
      // The tested line and the EOF line, which has a record of its own.
      ASSERT_EQ(table.LUT_NrOfRecords, 2u);
      EXPECT_EQ(table.LUT_Records[0].word0, c.word0);
      EXPECT_EQ(table.LUT_Records[0].word1, c.word1);
      continue;
    }
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.error_nr, c.error_nr);
    if (c.failure == LutLoadFailure::Read) {
      EXPECT_EQ(r.info, "CSV File read Error!");
    } else {
      EXPECT_EQ(r.info, "Error while Enummeration.");
      // The reader must report the very text that the message function gives for this number and
      // line.
      EXPECT_EQ(r.message, lut_error_message(c.error_nr, 2));
    }
  }
}

TEST(LookupTableCsv, ErrorMessagesNameTheirLine) {
  const std::pair<int, const char*> kMessages[] = {
      {1, "Error in Instruction Enummeration on Line 7"},
      {2, "Error in Field1 Enummeration on Line 7"},
      {3, "Error in Field2 Conversion on Line 7 (Int32 expected)"},
      {4, "Error in Field1 Conversion on Line 7 (UInt24 expected)"},
      {5, "Error in Field2 Conversion on Line 7 (Float32 expected)"},
      {6, "Error in Field2 Conversion on Line 7 (Positive Int32 expected)"},
      {7, "Error in Field1 Value Range on Line 7 (min Value is 10ms)"},
  };
  // The 7 here is a line number, independent of the error number; both must reach the text.
  for (const auto& [nr, text] : kMessages) EXPECT_EQ(lut_error_message(nr, 7), text);
}

TEST(LookupTableCsv, RefusedFiles) {
  struct Case {
    const char* name;
    std::string text;
    LutLoadFailure failure;
    int line;
    std::string_view info;
  };
  std::vector<std::string> too_many = {"Instruction;Field 1;Field 2"};
  for (std::size_t i = 0; i < kLutMaxRecords; ++i) too_many.push_back("TILL_TEMP_STABLE;;");
  too_many.push_back("EOF;;");
  std::vector<std::string> full = too_many;
  // Removes an instruction and not the title at index 0, so that instructions plus EOF fill the
  // table exactly.
  full.erase(full.begin() + 1);
  const Case kCases[] = {
      {"title without blanks", file({"Instruction;Field1;Field2", "EOF;;"}), LutLoadFailure::Title, 1,
       "CSV Title is wrong!"},
      {"empty file", "", LutLoadFailure::Title, 1, "CSV Title is wrong!"},
      {"title only", file({"Instruction;Field 1;Field 2"}), LutLoadFailure::NoRecords, 1,
       "Error while Enummeration."},
      {"no EOF line", file({"Instruction;Field 1;Field 2", "WAIT;FOREVER;"}), LutLoadFailure::NoEof, 2,
       "Error while Enummeration."},
      {"8193 instruction lines", file(too_many), LutLoadFailure::TooMany, 8194, "Error while Enummeration."},
      {"the error on the third line", file({"Instruction;Field 1;Field 2", "EOF;;", "WAIT;x;"}),
       LutLoadFailure::Encoding, 3, "Error while Enummeration."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LutTable table;
    const LutLoadResult r = read_lookup_table_csv(c.text, kEnglish, table);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.info, c.info);
    EXPECT_FALSE(r.message.empty());
  }
  LutTable table;
  const LutLoadResult r = read_lookup_table_csv(file(full), kEnglish, table);
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(table.LUT_NrOfRecords, kLutMaxRecords);
  // 8192 records at 32 to a page.
  EXPECT_EQ(table.page_count(), 256u);
}

TEST(LookupTableCsv, LinesAfterEofAreStoredAndTheCrcCoversOnlyTheRecordsBefore) {
  LutTable table;
  ASSERT_TRUE(read_lookup_table_csv(
                  file({"Instruction;Field 1;Field 2", "TILL_TEMP_STABLE;;", "EOF;;", "WAIT;FOREVER;"}),
                  kEnglish, table)
                  .ok());
  EXPECT_EQ(table.LUT_NrOfRecords, 3u);
  // The EOF record is at index 1, so just record 0 enters the CRC. The WAIT line behind it is
  // stored and counted but not covered.
  EXPECT_EQ(table.LUT_Records[1].word1, LUT_AddCRC(kCrc32Start, table.LUT_Records[0]));
  EXPECT_EQ(table.LUT_Records[2].word0, 0x00000005u);
}

TEST(LookupTableCsv, NumbersInTheUsersFormatAndGroupsOnlyOfThree) {
  // Group separators may be left out, but where they appear exactly three digits must follow:
  // "1.500,5" and "1500,5" are both 1500.5 in the German format, while "1.50,5" is refused. A
  // group separator with no digit before it, as in ",500", is refused as well.
  struct Case {
    const NumberFormat* format;
    const char* field2;
    bool ok;
    float value;
  };
  const Case kCases[] = {
      {&kGerman, "25,5", true, 25.5f},      {&kGerman, "25.5", false, 0},
      {&kGerman, "1.500,5", true, 1500.5f}, {&kGerman, "1.50,5", false, 0},
      {&kGerman, "1500,5", true, 1500.5f},  {&kEnglish, "1,500.25", true, 1500.25f},
      {&kEnglish, "25,5", false, 0},        {&kEnglish, "1,500,000", true, 1.5e6f},
      {&kEnglish, "1,5000", false, 0},      {&kEnglish, " -2.5e1 ", true, -25.f},
      {&kEnglish, ",500", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field2);
    LutTable table;
    const LutLoadResult r = read_lookup_table_csv(
        file({"Instruction;Field 1;Field 2", std::string("SIN_RAMP_TO;FROM_ACT;") + c.field2, "EOF;;"}),
        *c.format, table);
    EXPECT_EQ(r.ok(), c.ok) << r.message;
    if (c.ok) {
      float v = 0;
      // The second word carries the bit pattern of the float, so it is copied back byte for byte;
      // a cast would convert the integer value instead. Exact comparison works because a float
      // holds every accepted value here without rounding.
      std::memcpy(&v, &table.LUT_Records[0].word1, sizeof v);
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(r.error_nr, 5);
    }
  }
}

TEST(LookupTableCsv, ByteOrderMarkBeforeTheTitleIsSkipped) {
  LutTable table;
  // The title has to match exactly, so the three bytes of a UTF-8 mark would make it wrong if they
  // were not skipped first.
  EXPECT_TRUE(read_lookup_table_csv("\xEF\xBB\xBF" + file(kExample), kEnglish, table).ok());
  EXPECT_EQ(table.LUT_NrOfRecords, 5u);
}

TEST(LookupTableCsv, PagesCountAndCarryTheRecordsInMemoryOrder) {
  LutTable table;
  // The first word is the record's own index, which lets the page text show which record it starts
  // with.
  for (std::uint32_t i = 0; i < 33; ++i) table.LUT_Records[i] = {i, 0x11223344};
  for (std::uint32_t n : {1u, 32u, 33u, 64u, 65u}) {
    table.LUT_NrOfRecords = n;
    // Rounds up to whole pages: 32 records give 63 / 32 = 1, and 33 give 64 / 32 = 2.
    EXPECT_EQ(table.page_count(), (n + 31) / 32) << n;
  }
  const std::string page1 = lut_page_payload(table, 1);
  EXPECT_EQ(page1.substr(0, 12), "?LT100000001");
  EXPECT_EQ(page1.substr(12, 16), "2000000044332211");  // record 32
  // Page 255 is the last one the table has room for. It has full length although just 65 records
  // are in use, so the size of a page does not depend on the record count, whereas a page past the
  // table gives an empty text.
  EXPECT_TRUE(lut_page_payload(table, 256).empty());
  EXPECT_EQ(lut_page_payload(table, 255).size(), 524u);
}

}  // namespace
}  // namespace qrm
