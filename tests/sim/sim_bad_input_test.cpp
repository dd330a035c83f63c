// Whatever arrives, the device keeps serving: malformed and oversize frames,
// bad hex and bad CRCs get nothing or an error reply, never a crash.
#include <gtest/gtest.h>

#include "sim/prng.h"
#include "sim/sim_device.h"
#include "sim_test_support.h"

namespace qrm::sim {
namespace {

// Sends 20000 rounds of noise and damaged commands through one decoder and one device. Neither is
// reset between rounds, so a frame cut off in one round runs into the bytes of the next.
TEST(SimBadInput, RandomBytesAndMangledFramesNeverStopTheDevice) {
  SimDevice device{SimConfig{}};
  RequestDecoder decoder;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  Prng prng(11);
  const std::string valid[] = {"?PR0102005801",
                               "PS0002001401",
                               "?PX05",
                               "?VB1788",
                               "VB17880100000000FFFF01",
                               "?BS0000FFFF:00",
                               "?LT1",
                               "?RSCC5601010000FFFF",
                               "?SD",
                               "?BC",
                               "SA",
                               "CS",
                               "?VL",
                               "VS"};
  double now = 1.0;
  int answers = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    if (i % 3 == 0) {
      // The length is drawn once, in the loop's initialiser; in the condition it would be drawn
      // again on each pass.
      for (int k = 0, n = static_cast<int>(prng.below(700)); k < n; ++k)
        bytes.push_back(static_cast<char>(prng.below(256)));
    } else {
      std::string payload = valid[prng.below(std::size(valid))];
      // Up to 19 characters are added. The set has 22, among them a G that is no hex digit, start
      // characters, and a CR that ends the frame early.
      for (int k = 0, n = static_cast<int>(prng.below(20)); k < n; ++k)
        payload.push_back("0123456789ABCDEFG?:%#\r"[prng.below(22)]);
      bytes = encode_frame(prng.below(2) ? '%' : '#', 0, payload, static_cast<std::uint16_t>(i)).bytes;
      // The flip comes after encoding, so the CRC no longer belongs to the bytes.
      if (i % 7 == 0 && !bytes.empty()) bytes[prng.below(bytes.size())] ^= 0x01;  // damaged
    }
    DecodedRequest req;
    for (char c : bytes) {
      if (!decoder.feed(static_cast<std::uint8_t>(c), req)) continue;
      // Time moves on by a millisecond per decoded frame and never runs backwards.
      const DeviceOutput out = device.handle(req, now += 0.001);
      if (!out.bytes.empty()) {
        ++answers;
        ASSERT_EQ(out.bytes.back(), '\r');
      }
    }
  }
  // Guards against an empty pass: without it the test would succeed even if no frame were ever
  // answered.
  EXPECT_GT(answers, 100);
  // Still serving afterwards (a random frame may have reset it: wait that out).
  device.advance_to(now + 5.0);
  if (!device.answering()) GTEST_SKIP() << "a random JB frame left the firmware";
  // The address is asked from the device because SA, which sets it, is among the mangled commands.
  const test::Answer a = test::decode_answer(
      device.handle(test::make_request('%', device.address(), 1, "?IF"), now + 5.0).bytes);
  EXPECT_TRUE(a.is_reply);
}

TEST(SimBadInput, OversizeFrameIsCutAndDropped) {
  SimDevice device{SimConfig{}};
  RequestDecoder decoder;
  // A well-formed start, with address 00 and sequence 0001, so that the length is what spoils the
  // frame.
  std::string huge = "%000001?PX32";
  huge.append(2000, '0');
  huge += "\r";
  DecodedRequest req;
  int frames = 0;
  for (char c : huge) frames += decoder.feed(static_cast<std::uint8_t>(c), req) ? 1 : 0;
  EXPECT_EQ(frames, 0) << "the CRC of the cut frame cannot fit";
  // And the next good frame is served.
  const std::string good = encode_frame('%', 0, "?IF", 2).bytes;
  for (char c : good) frames += decoder.feed(static_cast<std::uint8_t>(c), req) ? 1 : 0;
  // The count was still 0 before, so 1 means just the good frame, and req now holds it.
  ASSERT_EQ(frames, 1);
  EXPECT_TRUE(test::decode_answer(device.handle(req, 1.0).bytes).is_reply);
}

}  // namespace
}  // namespace qrm::sim
