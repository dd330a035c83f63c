/*
 * Checks the text of the recorder's requests to the device and the parsing of its replies. A reply
 * that breaks a rule must yield no value at all, so a result in hand means that its header, count
 * and samples passed.
 */
#include "recorder/dso_messages.h"

#include <gtest/gtest.h>

#include "protocol/frame_codec.h"

namespace qrm {
namespace {

// Appends the samples 0, 1, 2 and so on without touching the count in the head, so a test can make
// the two disagree.
std::string data_reply(std::string head, int samples) {
  for (int k = 0; k < samples; ++k) append_float_hex(head, static_cast<float>(k));
  return head;
}

TEST(DsoMessages, RequestsReadLikeTheWire) {
  EXPECT_EQ(dso_position_request(), "?RSCC560100");
  EXPECT_EQ(dso_data_request(1, 1000), "?RSCC56010103E80032");
  EXPECT_EQ(dso_data_request(6, 65535), "?RSCC560601FFFF0032");
}

TEST(DsoMessages, PositionReplyIsExactlyFourHexDigits) {
  EXPECT_EQ(parse_dso_position_reply("03E8"), 1000);
  // "03G8" and "+001" have the right length, so only a check of each digit turns them away.
  for (std::string_view bad : {"", "03E", "03E80", "03G8", "+001"})
    EXPECT_FALSE(parse_dso_position_reply(bad)) << bad;
}

TEST(DsoMessages, DataReplyFieldsAreCheckedBeforeUse) {
  const auto good = parse_dso_data_reply(data_reply("0010010003", 3));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->next_read_pos, 0x10);
  EXPECT_TRUE(good->more);
  EXPECT_EQ(good->count, 3);
  EXPECT_FLOAT_EQ(good->samples[2], 2.0f);
  EXPECT_TRUE(parse_dso_data_reply(data_reply("0000000032", 50)));
  EXPECT_TRUE(parse_dso_data_reply("0000000000"));

  // In the first case 0x33 is 51 and 51 samples follow, so nothing but the limit of 50 can reject
  // it.
  struct Case {
    const char* what;
    std::string reply;
  } bad[] = {
      {"count above the 50 asked for", data_reply("0000000033", 51)},
      {"count 65535 with little data", data_reply("000000FFFF", 2)},
      {"payload shorter than the count", data_reply("0000000003", 2)},
      {"payload longer than the count", data_reply("0000000003", 4)},
      {"more-data flag neither 0 nor 1", data_reply("0000020001", 1)},
      {"header not hex", data_reply("00X0000001", 1)},
      {"sample not hex", "0000000001ZZ000000"},
      {"too short for the header", "00000000"},
  };
  for (const Case& c : bad) EXPECT_FALSE(parse_dso_data_reply(c.reply)) << c.what;
}

}  // namespace
}  // namespace qrm
