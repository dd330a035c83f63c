/*
 * Passes encoded answers through the fault injector and looks at the pieces it would send, each
 * with its bytes and its delay. One fault at a time is forced with a rate of 1, and the joined
 * pieces are decoded again to see what a client would make of them. The injector draws from a
 * seeded generator that moves on with the calls, so comparing two runs needs a fresh injector for
 * both.
 */
#include "sim/fault_injector.h"

#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace qrm::sim {
namespace {

const std::string kReply = encode_reply(0, 0x1234, "41C80000");
const std::string kAck = encode_ack(0, 0x1234, 0xBEEF);

// Puts a split answer back together in sending order; the delays are left out.
std::string joined(const FaultOutcome& o) {
  std::string s;
  for (const Piece& p : o.pieces) s += p.bytes;
  return s;
}

TEST(FaultInjector, SameSeedSameFaultsOtherSeedOtherFaults) {
  FaultSettings s;
  s.drop_rate = 0.2;
  s.crc_rate = 0.2;
  s.sequence_rate = 0.2;
  s.error_rate = 0.1;
  s.split_rate = 0.3;
  s.garbage_rate = 0.3;
  s.jitter_ms = 5;
  auto run = [&](std::uint64_t seed) {
    // Built inside the lambda so that each run starts from the seed and not from where the last
    // run stopped.
    FaultInjector f(s, seed);
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) {
      // Every third answer is an acknowledgement, so both kinds of frame go through the faults.
      const FaultOutcome o = f.apply(i % 3 ? kReply : kAck);
      std::string line = o.label + "|";
      // Label, bytes, cuts and delays all enter the line, so a difference in any of them makes the
      // runs unequal.
      for (const Piece& p : o.pieces) line += p.bytes + "@" + std::to_string(p.delay_ms) + ";";
      out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(run(42), run(42));
  EXPECT_NE(run(42), run(43));
}

TEST(FaultInjector, NoRatesLeaveTheAnswerAlone) {
  FaultInjector f(FaultSettings{}, 1);
  const FaultOutcome o = f.apply(kReply);
  ASSERT_EQ(o.pieces.size(), 1u);
  EXPECT_EQ(o.pieces[0].bytes, kReply);
  EXPECT_TRUE(o.label.empty());
}

struct KindCase {
  const char* name;
  double FaultSettings::*rate;
};

TEST(FaultInjector, EachFaultDoesWhatItsNameSays) {
  // A rate of 1.0 makes the chosen fault certain whatever the seed, while the other rates keep
  // their defaults.
  auto only = [](double FaultSettings::*rate) {
    FaultSettings s;
    s.*rate = 1.0;
    return FaultInjector(s, 5);
  };
  EXPECT_TRUE(only(&FaultSettings::drop_rate).apply(kReply).pieces.empty());

  const test::Answer crc = test::decode_answer(joined(only(&FaultSettings::crc_rate).apply(kReply)));
  EXPECT_FALSE(crc.is_reply) << "a damaged CRC is dropped by the client's decoder";

  const test::Answer seq = test::decode_answer(joined(only(&FaultSettings::sequence_rate).apply(kReply)));
  ASSERT_TRUE(seq.is_reply);
  // The sequence goes up by one and the frame still decodes, so its CRC must have been made anew
  // for the changed number.
  EXPECT_EQ(seq.sequence, 0x1235u);
  EXPECT_EQ(seq.payload, "41C80000");

  const test::Answer ack = test::decode_answer(joined(only(&FaultSettings::sequence_rate).apply(kAck)));
  ASSERT_TRUE(ack.is_ack);
  EXPECT_EQ(ack.sequence, 0x1235u);
  // Only the sequence is altered; the request CRC that the acknowledgement repeats stays as it
  // was.
  EXPECT_EQ(ack.ack_checksum, 0xBEEFu);

  const test::Answer addr = test::decode_answer(joined(only(&FaultSettings::address_rate).apply(kReply)));
  EXPECT_EQ(addr.address, 1);

  const test::Answer err = test::decode_answer(joined(only(&FaultSettings::error_rate).apply(kAck)));
  // The injected error takes the place of the acknowledgement: the client gets a reply with an
  // error payload.
  ASSERT_TRUE(err.is_reply);
  EXPECT_EQ(err.payload, "+08");

  const FaultOutcome split = only(&FaultSettings::split_rate).apply(kReply);
  EXPECT_EQ(split.pieces.size(), 2u);
  EXPECT_EQ(joined(split), kReply);

  const FaultOutcome garbage = only(&FaultSettings::garbage_rate).apply(kReply);
  ASSERT_EQ(garbage.pieces.size(), 2u);
  // '!' starts an answer and CR ends one, so noise holding either could be taken for part of a
  // frame.
  EXPECT_EQ(garbage.pieces[0].bytes.find_first_of("!\r"), std::string::npos);
  EXPECT_EQ(test::decode_answer(joined(garbage)).payload, "41C80000") << "the client still finds the frame";
}

TEST(FaultInjector, DelayAndJitterStayWithinTheirBounds) {
  FaultSettings s;
  s.delay_ms = 10;
  s.jitter_ms = 4;
  FaultInjector f(s, 9);
  for (int i = 0; i < 100; ++i) {
    const FaultOutcome o = f.apply(kReply);
    ASSERT_EQ(o.pieces.size(), 1u);
    EXPECT_GE(o.pieces[0].delay_ms, 10.0);
    // Jitter only adds to the fixed delay: 10 plus something from 0 up to, but not including, 4.
    EXPECT_LT(o.pieces[0].delay_ms, 14.0);
  }
}

}  // namespace
}  // namespace qrm::sim
