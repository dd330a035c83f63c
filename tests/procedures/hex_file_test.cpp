/*
 * Checks how Intel HEX text is cut into lines, how single records are validated, how lines are
 * packed into messages, and how a whole text is judged. Inputs are mostly built from generated
 * records plus the end record, then damaged or rearranged so that one rule at a time decides. The
 * packing tests mostly go through a helper that feeds the offset returned for one message back in
 * as the start of the next, until the text is used up. The tests share constants but no mutable
 * state, so their order does not matter.
 */
#include "procedures/hex_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hex_records.h"
#include "protocol/frame_codec.h"

namespace qrm {
namespace {

// Returns the record without a line terminator, so callers append LF or CRLF themselves. The
// default fill serves tests that don't care about the data bytes.
std::string record(std::uint8_t type, std::uint16_t address, std::size_t count, std::uint8_t fill = 0x5A) {
  return test::hex_record(type, address, count, fill);
}

const std::string kEnd = test::kHexEnd;

// The data of every message of a text, in order.
std::vector<std::string> messages(std::string_view text, std::size_t max_data = kMaxDataCharacters) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::string data;
    const MessageLines m = take_message_lines(text, pos, data, max_data);
    // A line that is too long leaves `next` where it was, so going on would loop for ever at the
    // same position. The result then holds just the messages before that line.
    if (m.line_too_long) break;
    out.push_back(data);
    pos = m.next;
  }
  return out;
}

TEST(HexFile, LinesDropAtMostTwoTerminatorCharacters) {
  // One CR goes even when no LF follows it, as in "abc\r", but of two CRs before an LF the first
  // stays in the text. `lf` tells a terminated line from a last line that just stops.
  struct Case {
    std::string text;
    std::string line;
    bool lf;
  } cases[] = {
      {"abc\n", "abc", true}, {"abc\r\n", "abc", true},     {"abc", "abc", false},    {"abc\r", "abc", false},
      {"\n", "", true},       {"abc\r\r\n", "abc\r", true}, {"abc\n\n", "abc", true},
  };
  for (const Case& c : cases) {
    const HexLine line = take_hex_line(c.text, 0);
    EXPECT_EQ(line.text, c.line) << c.text;
    EXPECT_EQ(line.ended_with_lf, c.lf) << c.text;
  }
}

TEST(HexFile, RecordsNeedTheMarkHexDigitsTheirLengthAndTheirChecksum) {
  const std::string good = record(0, 0x0100, 16);
  // One mark plus two digits for each of 21 bytes: count, two address bytes, type, 16 data bytes
  // and checksum, so 1 + 2 * 21 = 43.
  ASSERT_EQ(good.size(), 43u);
  EXPECT_TRUE(is_hex_record(good));
  EXPECT_TRUE(is_hex_record(kEnd));
  std::string lower = good;
  // The cast to unsigned char is needed because `std::tolower` is undefined for negative values,
  // which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(is_hex_record(lower)) << "either case";

  std::string bad_sum = good;
  // The replacement always differs from the old digit and is still a hex digit, so the checksum
  // alone is wrong.
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  // Appending "00" leaves the byte sum unchanged, so only the length check can refuse that row.
  // Cutting to 41 characters removes one whole byte, which keeps the digit count even but
  // contradicts the count field.
  const std::string bad[] = {
      "",
      ":",
      good.substr(1),
      ";" + good.substr(1),
      good.substr(0, 41),
      good + "00",
      bad_sum,
      good.substr(0, 20) + "G" + good.substr(21),
      ":0000000",  // shorter than count, address, type and checksum
  };
  for (const std::string& line : bad) EXPECT_FALSE(is_hex_record(line)) << line;
  EXPECT_TRUE(is_end_of_file_record(kEnd));
  EXPECT_FALSE(is_end_of_file_record(good));
}

TEST(HexFile, TwentyFiveLinesOfFortyThreeGoAsFourThirtyFourThirtyAndTwoFifteen) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += record(0, static_cast<std::uint16_t>(16 * i), 16) + "\n";
  const std::vector<std::string> m = messages(text);
  // The ten-line limit closes the first two messages: 10 * 43 = 430, well under the frame limit.
  // Five lines remain, 5 * 43 = 215. The sizes also show that line feeds are not sent.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].size(), 430u);
  EXPECT_EQ(m[1].size(), 430u);
  EXPECT_EQ(m[2].size(), 215u);
}

TEST(HexFile, LfAndCrLfFilesGiveTheSameMessages) {
  std::string lf, crlf;
  for (int i = 0; i < 23; ++i) {
    const std::string r = record(0, static_cast<std::uint16_t>(16 * i), 16);
    lf += r + "\n";
    crlf += r + "\r\n";
  }
  // The CRLF text is 23 characters longer, yet it must split after the same records, because
  // terminators count neither as data nor towards the size.
  EXPECT_EQ(messages(lf), messages(crlf));
  EXPECT_EQ(count_line_feeds(lf), count_line_feeds(crlf));
}

TEST(HexFile, BlankLinesCountAgainstTheTenLinesButAddNothing) {
  const std::string r = record(0, 0, 16);
  std::string text;
  // Five records and five blank lines use up the ten lines of the first message, so the sixth
  // record starts a second one although plenty of room is left.
  for (int i = 0; i < 5; ++i) text += r + "\n\n";
  text += r + "\n";
  const std::vector<std::string> m = messages(text);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], r + r + r + r + r);
  EXPECT_EQ(m[1], r);
}

TEST(HexFile, NeverMoreDataThanOneFrameHolds) {
  // Lines of 60 characters: nine fit into 576, ten would not.
  const std::string line(60, 'A');
  std::string text;
  for (int i = 0; i < 20; ++i) text += line + "\n";
  const std::vector<std::string> m = messages(text);
  // Nine lines make 540 characters and a tenth would make 600, so here the size limit closes a
  // message before the line limit does: 9 + 9 + 2 = 20 lines.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].size(), 9u * 60);
  EXPECT_EQ(m[1].size(), 9u * 60);
  EXPECT_EQ(m[2].size(), 2u * 60);

  // Exactly 576 is still one message; 577 alone fits none.
  std::string data;
  EXPECT_FALSE(take_message_lines(std::string(576, 'A'), 0, data).line_too_long);
  EXPECT_EQ(data.size(), 576u);
  // Emptied so that the last expectation proves the refused line added nothing.
  data.clear();
  const MessageLines too_long = take_message_lines(std::string(577, 'A') + "\n", 0, data);
  EXPECT_TRUE(too_long.line_too_long);
  EXPECT_EQ(too_long.next, 0u);
  EXPECT_TRUE(data.empty());
}

TEST(HexFile, CheckNamesTheFirstBadLine) {
  const std::string r = record(0, 0, 16);
  const std::string r2 = record(0, 0x0010, 16);
  std::string with_bad_line_1000;
  for (int i = 1; i < 1000; ++i) with_bad_line_1000 += record(0, static_cast<std::uint16_t>(16 * i), 16) + "\r\n";
  std::string bad_sum = r;
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  with_bad_line_1000 += bad_sum + "\r\n" + kEnd + "\r\n";
  const auto linear = [](std::uint16_t upper) { return test::hex_address_record(4, upper); };
  const std::string image_a = linear(0x0800) + "\n" + r + "\n" + kEnd + "\n";
  const std::string image_b = linear(0x0801) + "\n" + r + "\n" + kEnd + "\n";

  // The overlap rows turn on one byte: 16 bytes from 0x00F1 end at 0x0100, which is already
  // written, while 16 bytes from 0x00F0 end at 0x00FF and merely touch.
  struct Case {
    const char* name;
    std::string text;
    HexFault fault;
    // Counted from 1, with 0 for a good text. A missing end record is reported one past the last
    // line: two records give 3, an empty text gives 1. Blank lines count too.
    std::size_t line;
  } cases[] = {
      {"good", r + "\n\n" + r2 + "\n" + kEnd + "\n", HexFault::None, 0},
      {"no line feed at the end", r + "\n" + kEnd, HexFault::None, 0},
      {"empty", "", HexFault::NoEndRecord, 1},
      {"no end record", r + "\n" + r2 + "\n", HexFault::NoEndRecord, 3},
      {"bad checksum on line 1000", with_bad_line_1000, HexFault::BadRecord, 1000},
      {"text line", r + "\nhello\n" + kEnd + "\n", HexFault::BadRecord, 2},
      {"blank with spaces", r + "\n  \n" + kEnd + "\n", HexFault::BadRecord, 2},
      {"577 characters", r + "\n" + std::string(577, 'A') + "\n" + kEnd + "\n", HexFault::LineTooLong, 2},
      {"blank lines after the end", r + "\n" + kEnd + "\n\n\r\n", HexFault::None, 0},
      {"two images joined", image_a + image_b, HexFault::AfterEndRecord, 4},
      {"end record twice", r + "\n" + kEnd + "\n" + kEnd + "\n", HexFault::AfterEndRecord, 3},
      {"one record twice", r + "\n" + record(0, 0x0010, 16) + "\n" + r + "\n" + kEnd + "\n",
       HexFault::AddressWrittenTwice, 3},
      {"overlapping by one byte", record(0, 0x0100, 16) + "\n" + record(0, 0x00F1, 16) + "\n" + kEnd + "\n",
       HexFault::AddressWrittenTwice, 2},
      {"touching records", record(0, 0x0100, 16) + "\n" + record(0, 0x00F0, 16) + "\n" + kEnd + "\n",
       HexFault::None, 0},
      {"same offset, other linear base", linear(0x0800) + "\n" + r + "\n" + linear(0x0801) + "\n" + r + "\n" +
       kEnd + "\n", HexFault::None, 0},
      // 0x1000 << 4 and 0x0001 << 16 are the same byte.
      {"same byte through segment and linear bases",
       linear(0x0001) + "\n" + r + "\n" + test::hex_address_record(2, 0x1000) + "\n" + r + "\n" + kEnd + "\n",
       HexFault::AddressWrittenTwice, 4},
      {"type 06", r + "\n" + record(6, 0, 2) + "\n" + kEnd + "\n", HexFault::UnknownType, 2},
      {"type FF", record(0xFF, 0, 0) + "\n" + kEnd + "\n", HexFault::UnknownType, 1},
      {"start address records", record(3, 0, 4) + "\n" + record(5, 0, 4) + "\n" + kEnd + "\n", HexFault::None, 0},
      {"linear address of 3 bytes", record(4, 0, 3) + "\n" + kEnd + "\n", HexFault::BadAddressRecord, 1},
      {"segment address of 1 byte", r + "\n" + record(2, 0, 1) + "\n" + kEnd + "\n", HexFault::BadAddressRecord, 2},
  };
  for (const Case& c : cases) {
    const HexCheck check = check_hex_text(c.text);
    EXPECT_EQ(check.fault, c.fault) << c.name;
    EXPECT_EQ(check.line, c.line) << c.name;
  }
}

}  // namespace
}  // namespace qrm
