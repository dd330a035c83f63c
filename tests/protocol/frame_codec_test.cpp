/*
 * Checks the CRC, the hex text conversions and the frame encoders and decoders against known
 * values, a second CRC implementation and hand-built frames. The decoders take bytes one at a time
 * and report a completed frame by returning true, leaving its fields in the decoder with a
 * received flag for a reply or an acknowledgement. Those flags stay set until the test clears
 * them, so tests that take several frames from one decoder reset them in between. Later tests
 * compare two ways of feeding the same stream, and read an encoded request back through the
 * request decoder.
 */
#include "protocol/frame_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <algorithm>

namespace qrm {
namespace {

// Bit-by-bit CRC-16/XMODEM, independent of the codec's table.
std::uint16_t reference_crc(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    // The byte enters at the top of the register, so eight left shifts bring each of its bits to
    // bit 15. For byte 0x01 the register is 0x0100, seven shifts make it 0x8000, and the eighth
    // shifts that bit out and leaves 0x1021.
    crc = static_cast<std::uint16_t>(crc ^ (c << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

std::string hex4(std::uint16_t v) {
  // Four digits and the terminator that snprintf writes. The zero padding matters because the wire
  // field has a fixed width: 7 must become "0007".
  char digits[5] = {};
  std::snprintf(digits, sizeof digits, "%04X", v);
  return digits;
}

// A device frame built by hand, so the decoder is not tested against the
// encoder alone.
std::string device_frame(std::string_view head_and_payload) {
  std::string f(head_and_payload);
  // The CRC is computed before anything is appended, so it covers the start character, address,
  // sequence number and payload, but neither its own digits nor the CR.
  f += hex4(reference_crc(f));
  f += '\r';
  return f;
}

// Feeds bytes until a frame completes; returns how many frames completed.
int feed(FrameDecoder& d, std::string_view bytes) {
  // The received flags are left as they are, so a caller that expects a further frame from the
  // same decoder has to clear them itself.
  int frames = 0;
  for (char c : bytes) frames += d.decode_data_frame(static_cast<std::uint8_t>(c)) ? 1 : 0;
  return frames;
}

TEST(Crc, MatchesXmodemCheckValueAndTableStep) {
  EXPECT_EQ(crc16_xmodem("123456789"), 0x31C3);
  EXPECT_EQ(reference_crc("123456789"), 0x31C3);
  EXPECT_EQ(CalcCRC(0, 0), 0x0000);
  EXPECT_EQ(CalcCRC(0, 1), 0x1021);
  // With a zero running value the result is the plain table entry. Byte 2 reaches bit 15 one shift
  // earlier than byte 1, so 0x1021 is shifted once more to 0x2042.
  EXPECT_EQ(CalcCRC(0, 2), 0x2042);
  // Every byte value after a non-trivial running value, against the reference.
  for (int m = 0; m < 256; ++m) {
    const std::string two{'\x5A', static_cast<char>(m)};
    EXPECT_EQ(crc16_xmodem(two), reference_crc(two)) << m;
  }
}

TEST(Crc, AnyLengthAndStartValueMatchesTheReference) {
  std::mt19937 rng(99);
  for (std::size_t len = 0; len < 70; ++len) {
    std::string data(len, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    EXPECT_EQ(crc16_xmodem(data), reference_crc(data)) << len;
    // Continuing from a running value is the same as one pass over both parts.
    const std::size_t cut = len / 3;
    // The second argument is the CRC of the first part. For lengths 0 to 2 the cut is 0, so this
    // also covers an empty first part, which has to leave the start value unchanged.
    EXPECT_EQ(crc16_xmodem(data.substr(cut), crc16_xmodem(data.substr(0, cut))), reference_crc(data)) << len;
  }
}

TEST(HexEncoders, WriteFixedUppercaseDigits) {
  struct Case {
    const char* name;
    void (*write)(char*);
    const char* expected;
  };
  const Case cases[] = {
      {"digit", [](char* a) { AddDigitHex(a, 0xB); }, "B"},
      {"byte", [](char* a) { AddUcHex(a, 0xAB); }, "AB"},
      {"byte small", [](char* a) { AddUcHex(a, 0x05); }, "05"},
      {"16 bits", [](char* a) { AddUiHex(a, 0xBEEF); }, "BEEF"},
      {"16 bits of a larger value", [](char* a) { AddUiHex(a, 0x12345); }, "2345"},
      {"32 bits", [](char* a) { AddUlHex(a, 0x01020058); }, "01020058"},
      {"signed -1", [](char* a) { AddSlHex(a, -1); }, "FFFFFFFF"},
      {"signed -100", [](char* a) { AddSlHex(a, -100); }, "FFFFFF9C"},
      {"float 25.0", [](char* a) { AddFloatHex(a, 25.0f); }, "41C80000"},
      {"float -1.5", [](char* a) { AddFloatHex(a, -1.5f); }, "BFC00000"},
      {"byte array",
       [](char* a) {
         const std::uint8_t in[] = {0x00, 0x7F, 0xFF};
         AddScArrayHex(a, in, 3);
       },
       "007FFF"},
  };
  for (const Case& c : cases) {
    // The longest case writes 8 digits, so a '#' remains behind each result. The encoders add no
    // terminator, which is why the text is compared by length and the next character must still be
    // '#'.
    char out[16];
    std::memset(out, '#', sizeof out);
    c.write(out);
    const std::size_t n = std::strlen(c.expected);
    EXPECT_EQ(std::string(out, n), c.expected) << c.name;
    EXPECT_EQ(out[n], '#') << c.name << ": wrote past its digits";
  }
}

TEST(HexDecoders, ReadEitherCaseAndTreatNonDigitsAsZero) {
  EXPECT_EQ(HEXtoNr('0'), 0);
  EXPECT_EQ(HEXtoNr('9'), 9);
  EXPECT_EQ(HEXtoNr('A'), 10);
  EXPECT_EQ(HEXtoNr('f'), 15);
  // The set includes the direct neighbours of the valid ranges: '/' and ':' around the digits, '@'
  // and 'G' around the capitals, '`' and 'g' around the small letters. An off-by-one range check
  // would show up here.
  for (char c : std::string("gG/:@`\r !%\x7f")) EXPECT_EQ(HEXtoNr(c), 0) << int(c);
  EXPECT_EQ(HexToDigit("c"), 12);
  EXPECT_EQ(HexToUc("aB"), 0xAB);
  EXPECT_EQ(HexToUi("beef"), 0xBEEFu);
  EXPECT_EQ(HexToUl("0102005a"), 0x0102005Au);
  EXPECT_EQ(HexToUl("0000000G"), 0u);
  EXPECT_EQ(HexToSl("FFFFFF9C"), -100);
  EXPECT_EQ(HexToFloat("41c80000"), 25.0f);
  // A NaN compares unequal even to itself, so EXPECT_EQ could not be used for this value.
  EXPECT_TRUE(std::isnan(HexToFloat("7FC00000")));
  std::uint8_t bytes[3] = {};
  HexToUcArray(bytes, "48690a", 3);
  EXPECT_EQ(bytes[0], 'H');
  EXPECT_EQ(bytes[1], 'i');
  EXPECT_EQ(bytes[2], '\n');
}

TEST(HexDecoders, ArrayEquality) {
  const std::uint8_t a[] = {1, 2, 3};
  const std::uint8_t b[] = {1, 2, 4};
  EXPECT_TRUE(IsArrayEqual(0, a, b));
  EXPECT_TRUE(IsArrayEqual(2, a, b));
  EXPECT_FALSE(IsArrayEqual(3, a, b));
}

TEST(FrameEncoder, ParameterReadExampleIs25Characters) {
  const EncodedFrame f = encode_frame(kServiceChannel, 0, "?PR0102005801", 42);
  ASSERT_TRUE(f.ok);
  // One start character, 2 address digits, 4 sequence digits, 13 payload characters, 4 CRC digits
  // and the CR make 25. Sequence number 42 appears as 002A, and the CRC covers the first 20
  // characters.
  ASSERT_EQ(f.bytes.size(), 25u);
  EXPECT_EQ(f.bytes.substr(0, 20), "%00002A?PR0102005801");
  EXPECT_EQ(f.crc, reference_crc(f.bytes.substr(0, 20)));
  EXPECT_EQ(f.bytes.substr(20, 4), hex4(f.crc));
  EXPECT_EQ(f.bytes.back(), '\r');
}

TEST(FrameEncoder, FieldsAndLimits) {
  EXPECT_EQ(encode_frame(kControlChannel, 0xFF, "", 0xFFFF).bytes.substr(0, 7), "#FFFFFF");
  EXPECT_EQ(encode_frame(kControlChannel, 0x0A, "", 0x0000).bytes.substr(0, 7), "#0A0000");
  // The wire keeps 16 bits, so the number after FFFF is 0000.
  const auto next = static_cast<std::uint16_t>(std::uint16_t{0xFFFF} + 1);
  EXPECT_EQ(encode_frame(kServiceChannel, 1, "X", next).bytes.substr(3, 4), "0000");

  EXPECT_TRUE(encode_frame(kServiceChannel, 0, std::string(kMaxPayload, 'A'), 1).ok);
  const EncodedFrame too_long = encode_frame(kServiceChannel, 0, std::string(kMaxPayload + 1, 'A'), 1);
  // An over-long payload is refused as a whole rather than cut. encode_frame reports it through
  // ok, while encode_reply has only the empty string to signal it.
  EXPECT_FALSE(too_long.ok);
  EXPECT_TRUE(too_long.bytes.empty());
  EXPECT_TRUE(encode_reply(0, 1, std::string(kMaxPayload + 1, 'A')).empty());
}

TEST(FrameDecoder, TakesReplyWithItsFields) {
  FrameDecoder d;
  EXPECT_EQ(feed(d, device_frame("!03ABCD0102005801")), 1);
  ASSERT_TRUE(d.USB_FrameReceived);
  EXPECT_FALSE(d.USB_AckReceived);
  EXPECT_EQ(d.USB_FrameSource, '!');
  EXPECT_EQ(d.USB_FrameAdress, 3);
  EXPECT_EQ(d.USB_FrameSequenceNr, 0xABCDu);
  EXPECT_EQ(d.payload(), "0102005801");
  // The payload is 10 characters long, so index 10 holds the terminator and the buffer can be read
  // as a C string.
  EXPECT_EQ(d.USB_FrameData[10], '\0');
}

TEST(FrameDecoder, TakesAcknowledgementWithoutCheckingItsEcho) {
  FrameDecoder d;
  // The last field echoes the request's CRC; it is not a CRC of the ack.
  EXPECT_EQ(feed(d, "!0500101234\r"), 1);
  ASSERT_TRUE(d.USB_AckReceived);
  EXPECT_FALSE(d.USB_FrameReceived);
  EXPECT_EQ(d.USB_AckAdress, 5);
  EXPECT_EQ(d.USB_AckSequenceNr, 0x0010u);
  EXPECT_EQ(d.USB_AckChecksum, 0x1234u);
}

TEST(FrameDecoder, EmptyReplyIsAnAckOnlyWhenNoneIsPending) {
  const std::string empty_reply = device_frame("!000007");
  ASSERT_EQ(empty_reply.size(), 12u);  // 11 characters and the CR
  FrameDecoder d;
  // Without a payload, a reply has the same shape as an acknowledgement: start, address, sequence
  // number and four hex digits. The decoder takes it as one, and the reply's own CRC lands in the
  // checksum field.
  EXPECT_EQ(feed(d, empty_reply), 1);
  EXPECT_TRUE(d.USB_AckReceived);
  EXPECT_EQ(d.USB_AckChecksum, reference_crc("!000007"));
  // A second one, with the first still pending, is too short for a reply.
  d.USB_AckSequenceNr = 0;
  EXPECT_EQ(feed(d, empty_reply), 0);
  EXPECT_FALSE(d.USB_FrameReceived);
  EXPECT_EQ(d.USB_AckSequenceNr, 0u);
}

TEST(FrameDecoder, RejectsAndRecovers) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string good = device_frame("!0100020011");
  std::string wrong_crc = good;
  // Position size() - 2 is the last CRC digit, just before the CR. Swapping between '0' and '1'
  // guarantees a changed digit whatever the CRC was.
  wrong_crc[wrong_crc.size() - 2] = wrong_crc[wrong_crc.size() - 2] == '0' ? '1' : '0';
  // The CRC is correct for the whole text, but the inner CR ends the frame after "!01000200",
  // which is too short. The remainder has no start character and is dropped too.
  std::string cr_inside = device_frame("!01000200\r11");
  const Case cases[] = {
      {"wrong CRC", wrong_crc},
      {"CR inside the payload", cr_inside},
      {"too short for a reply", "!0100\r"},
      {"no start character", "0100020011ABCD\r"},
      {"lone CR", "\r\r\r"},
      {"frame longer than the buffer", "!" + std::string(1000, '5') + "\r"},
      {"non-ASCII bytes", std::string("!\x80\xff\xfe\x01\x02\x03\x04\x05\x06\x07\x08\x09\r", 14)},
  };
  for (const Case& c : cases) {
    // A fresh decoder for each case keeps leftovers of one bad input from hiding or causing a
    // failure in the next.
    FrameDecoder d;
    EXPECT_EQ(feed(d, c.bytes), 0) << c.name;
    EXPECT_FALSE(d.USB_FrameReceived) << c.name;
    // The next good frame is taken as if nothing had happened.
    EXPECT_EQ(feed(d, good), 1) << c.name;
    EXPECT_TRUE(d.USB_FrameReceived) << c.name;
    EXPECT_EQ(d.payload(), "0011") << c.name;
  }
}

TEST(FrameDecoder, StartCharacterRestartsAssembly) {
  FrameDecoder d;
  EXPECT_EQ(feed(d, "!01000200" + device_frame("!0200030022")), 1);
  EXPECT_EQ(d.USB_FrameAdress, 2);
  EXPECT_EQ(d.payload(), "0022");
}

TEST(FrameDecoder, LowercaseDigitsReadLikeUppercase) {
  std::string head =
      "!0a00ff"
      "3f";
  std::string crc = hex4(reference_crc(head));
  // The CRC is calculated over the lowercase text as sent; only its own digits are lowered
  // afterwards. The payload is expected back as "3f", without case conversion.
  for (char& c : crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  FrameDecoder d;
  EXPECT_EQ(feed(d, head + crc + "\r"), 1);
  EXPECT_EQ(d.USB_FrameAdress, 0x0A);
  EXPECT_EQ(d.USB_FrameSequenceNr, 0xFFu);
  EXPECT_EQ(d.payload(), "3f");
}

TEST(FrameDecoder, GarbageBetweenFramesIsIgnored) {
  FrameDecoder d;
  // Contains neither '!' nor CR, so it can neither open nor close a frame. The line feed does not
  // count as an end character.
  const std::string garbage = "xyz\x01\x7f 123 \n";
  EXPECT_EQ(feed(d, garbage + device_frame("!0100010001") + garbage), 1);
  EXPECT_EQ(d.payload(), "0001");
  d.USB_FrameReceived = false;
  EXPECT_EQ(feed(d, device_frame("!0100020002") + garbage), 1);
  EXPECT_EQ(d.payload(), "0002");
}

TEST(FrameDecoder, LongestFrameFitsTheBufferOneMoreDoesNot) {
  // 11 frame characters plus the payload fill the 600-byte buffer.
  const std::size_t longest = kFrameBufferSize - 11;
  FrameDecoder d;
  // The payload is 589 characters, and 1 + 2 + 4 + 589 + 4 gives 600 before the CR.
  const std::string fits = device_frame("!010001" + std::string(longest, 'A'));
  EXPECT_EQ(feed(d, fits), 1);
  EXPECT_EQ(d.USB_FrameLength, longest);
  EXPECT_EQ(d.USB_FrameData[longest], '\0');
  d.USB_FrameReceived = false;
  const std::string too_long = device_frame("!010002" + std::string(longest + 1, 'A'));
  EXPECT_EQ(feed(d, too_long), 0);
  EXPECT_FALSE(d.USB_FrameReceived);
}

TEST(FrameDecoder, RandomBytesNeverOverrunTheResults) {
  std::mt19937 rng(12345);
  // Biased towards the frame's own characters so that partial frames, acks and
  // long runs all occur.
  const std::string alphabet = "!!\r\r0123456789ABCDEFabcdef+%#x";
  FrameDecoder d;
  for (int i = 0; i < 1'000'000; ++i) {
    const auto pick = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng())
                                     : static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
    if (d.decode_data_frame(pick) && d.USB_FrameReceived) {
      ASSERT_LT(d.USB_FrameLength, kFrameBufferSize);
      ASSERT_EQ(d.USB_FrameData[d.USB_FrameLength], '\0');
    }
    // Cleared after each byte so that a set flag in the check above belongs to the byte just fed,
    // and a pending result does not affect how later frames are taken.
    d.USB_FrameReceived = false;
    d.USB_AckReceived = false;
  }
}

// What a completed frame left in the results, for comparing two decoders.
std::string results_of(const FrameDecoder& d) {
  // A reply to address 2 with sequence 3 and payload "+0C" gives "F2/3/+0C"; an acknowledgement
  // starts with "A". The letter keeps the two kinds apart when their numbers agree.
  std::string r = d.USB_FrameReceived
                      ? "F" + std::to_string(d.USB_FrameAdress) + "/" +
                            std::to_string(d.USB_FrameSequenceNr) + "/" + std::string(d.payload())
                      : "";
  if (d.USB_AckReceived)
    r += "A" + std::to_string(d.USB_AckAdress) + "/" + std::to_string(d.USB_AckSequenceNr) + "/" +
         std::to_string(d.USB_AckChecksum);
  return r;
}

TEST(FrameDecoder, FeedingRunsMatchesFeedingBytes) {
  std::mt19937 rng(777);
  // Valid frames of every size class mixed with noise, over-long frames and
  // stray start and end characters.
  std::string stream;
  for (int i = 0; i < 400; ++i) {
    switch (rng() % 6) {
      case 0:
        stream += encode_reply(static_cast<std::uint8_t>(rng()), static_cast<std::uint16_t>(rng()),
                               std::string(rng() % 580, 'A' + static_cast<char>(rng() % 6)));
        break;
      case 1:
        stream += encode_ack(1, static_cast<std::uint16_t>(i), 0xBEEF);
        break;
      case 2:
        // Lengths run from 0 to 899, so some frames overflow the buffer. Exactly ten sevens look
        // like an acknowledgement, which is fine because both decoders must agree on it.
        stream += "!" + std::string(rng() % 900, '7') + "\r";
        break;
      case 3:
        stream += std::string(rng() % 20, '!');
        break;
      case 4:
        stream += std::string(rng() % 5, '\r') + "noise";
        break;
      default:
        stream += encode_reply(2, 3, "+0C");
        break;
    }
  }
  FrameDecoder by_byte;
  FrameDecoder by_run;
  std::vector<std::string> expected;
  std::vector<std::string> actual;
  for (char c : stream) {
    if (by_byte.decode_data_frame(static_cast<std::uint8_t>(c))) {
      expected.push_back(results_of(by_byte));
      by_byte.USB_FrameReceived = by_byte.USB_AckReceived = false;
    }
  }
  std::size_t pos = 0;
  while (pos < stream.size()) {
    // Chunks of 1 to 700 bytes, capped at what is left, split some frames and hold several others
    // at once.
    const std::size_t chunk = std::min<std::size_t>(1 + rng() % 700, stream.size() - pos);
    std::string_view rest(stream.data() + pos, chunk);
    while (!rest.empty()) {
      const std::size_t used = by_run.feed(rest);
      ASSERT_LE(used, rest.size());
      rest.remove_prefix(used);
      pos += used;
      if (by_run.frame_done()) {
        actual.push_back(results_of(by_run));
        by_run.USB_FrameReceived = by_run.USB_AckReceived = false;
      } else {
        // feed may stop early only at a completed frame. This also ends the test instead of
        // looping forever if feed consumed nothing.
        ASSERT_TRUE(rest.empty());
      }
    }
  }
  // Keeps two empty or very short lists from passing as a match.
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(actual, expected);
}

TEST(RequestDecoder, ReadsWhatTheEncoderBuilt) {
  const EncodedFrame f = encode_frame(kControlChannel, 7, "?VB1770010000000000E8", 0x1234);
  RequestDecoder rd;
  DecodedRequest out;
  int done = 0;
  for (char c : "junk!" + f.bytes) done += rd.feed(static_cast<std::uint8_t>(c), out) ? 1 : 0;
  ASSERT_EQ(done, 1);
  EXPECT_EQ(out.start, '#');
  EXPECT_EQ(out.address, 7);
  EXPECT_EQ(out.sequence, 0x1234);
  EXPECT_EQ(out.crc, f.crc);
  EXPECT_EQ(out.payload, "?VB1770010000000000E8");

  std::string corrupted = f.bytes;
  // Index 8 is the 'V' after "#071234?", so the payload no longer matches its CRC. The same
  // decoder is reused, and its earlier success must not carry over.
  corrupted[8] = 'X';
  done = 0;
  for (char c : corrupted) done += rd.feed(static_cast<std::uint8_t>(c), out) ? 1 : 0;
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace qrm
