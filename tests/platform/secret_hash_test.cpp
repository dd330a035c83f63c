/*
 * Checks the hashing code from the bottom up: SHA-256 against fixed digests, then HMAC and PBKDF2,
 * which build on it, and last the stored text that make_secret_hash writes and verify_secret
 * reads. Because the lower layers are pinned to fixed values, the tests of the stored form can use
 * pbkdf2_hmac_sha256 itself to work out what they expect. The rejection tests start from a text
 * that verifies and damage one part of it.
 */
#include "platform/secret_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qrm {
namespace {

// Gives a view, not a copy, so the text must outlive the span; a temporary lasts until the end of
// the full expression, which is enough for the calls here. A plain char pointer ends at its first
// zero byte, while a std::string keeps its full size.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The lengths exercise the padding. The 56-byte message leaves no room in its 64-byte block for
// the marker byte and the 8-byte length (56 + 1 + 8 = 65), so the padding spills into a second
// block. A million bytes are exactly 15625 blocks, so there the padding forms a block of its own.
TEST(Sha256, StandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // The size identifies the case on failure without printing a million characters.
    EXPECT_EQ(to_hex(Sha256::of(c.message)), c.digest) << c.message.size();
  }
}

TEST(Sha256, PiecewiseUpdatesGiveTheSameDigest) {
  // Pieces that straddle the 64-byte blocks and the length field's boundary.
  const std::string message(200, 'q');
  // With a split at 65, the first piece fills one block and leaves one byte over. The other 135
  // bytes then give 63 to complete the second block, 64 for the third and 8 that wait for the
  // padding.
  for (const std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u}) {
    Sha256 h;
    h.update(std::string_view(message).substr(0, split));
    h.update(std::string_view(message).substr(split));
    EXPECT_EQ(h.finish(), Sha256::of(message)) << split;
  }
}

TEST(HmacSha256, Rfc4231Vectors) {
  EXPECT_EQ(to_hex(hmac_sha256(bytes("Jefe"), bytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The cast in bytes() turns each char into 0xAA even where char is signed.
  const std::string long_key(131, '\xaa');  // longer than a block: hashed first
  EXPECT_EQ(
      to_hex(hmac_sha256(bytes(long_key), bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// SHA-256 yields 32 bytes per PBKDF2 block, so the 64-byte cases need two blocks and also check
// the block counter and the joining order. Each half of their expected text is one block.
TEST(Pbkdf2HmacSha256, PublishedVectors) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    std::size_t length;
    const char* derived;
  } cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_hex(pbkdf2_hmac_sha256(bytes(c.password), bytes(c.salt), c.iterations, c.length)), c.derived)
        << c.password << "/" << c.iterations;
  }
}

TEST(SecretHash, StoredFormMatchesOnlyItsSecret) {
  const auto stored = make_secret_hash("zazor");
  ASSERT_TRUE(stored);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(stored->rfind("$argon2id$v=19$", 0), 0u);
  EXPECT_FALSE(secret_hash_needs_upgrade(*stored));
  EXPECT_EQ(stored->find("zazor"), std::string::npos);
  EXPECT_TRUE(verify_secret("zazor", *stored));
  // These would pass if the comparison ignored case, trimmed spaces, or stopped at the end of the
  // shorter text.
  for (const char* wrong : {"Zazor", "zazor ", " zazor", "zazo", "", "zazorzazor"}) {
    EXPECT_FALSE(verify_secret(wrong, *stored)) << wrong;
  }
  // A fresh salt every time: equal secrets do not give equal texts.
  EXPECT_NE(make_secret_hash("zazor"), stored);
}

TEST(SecretHash, FixedSaltIsDeterministic) {
  // Passing salt and iteration count selects the pbkdf2-sha256 text, with the count in decimal and
  // the salt in hex. One iteration keeps the test fast, and verify_secret still succeeds because
  // it takes both values from the text.
  const std::vector<std::uint8_t> salt = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string stored = make_secret_hash("passwd", salt, 1);
  EXPECT_EQ(stored, "pbkdf2-sha256$1$0102030405060708$" +
                        to_hex(pbkdf2_hmac_sha256(bytes("passwd"), salt, 1, kSecretHashBytes)));
  EXPECT_TRUE(verify_secret("passwd", stored));
}

TEST(SecretHash, MalformedStoredTextsMatchNothing) {
  const std::vector<std::uint8_t> salt = {0xAB, 0xCD};
  const std::string good = make_secret_hash("x", salt, 2);
  // Proves the starting text is valid, so a rejection below comes from the change made to it.
  ASSERT_TRUE(verify_secret("x", good));
  const std::string hash = good.substr(good.rfind('$') + 1);
  // Where possible the correct hash is kept, so that the damaged field alone must cause the
  // refusal. "-2" would wrap to a huge count in an unsigned parser, "2x" would pass one that stops
  // at the first non-digit, and 62 hex digits are one byte short.
  const std::string bad[] = {
      "",
      "x",
      "zazor",                         // a code stored in clear is not a hash
      "sha256$2$abcd$" + hash,         // other scheme
      "pbkdf2-sha256$$abcd$" + hash,   // no work factor
      "pbkdf2-sha256$0$abcd$" + hash,  // no work at all
      "pbkdf2-sha256$-2$abcd$" + hash,
      "pbkdf2-sha256$2x$abcd$" + hash,
      "pbkdf2-sha256$4294967295$abcd$" + hash,  // would hang the login
      "pbkdf2-sha256$2$$" + hash,               // no salt
      "pbkdf2-sha256$2$abc$" + hash,            // odd hex
      "pbkdf2-sha256$2$abzz$" + hash,
      "pbkdf2-sha256$2$abcd$" + hash.substr(0, 62),
      "pbkdf2-sha256$2$abcd$",
      "pbkdf2-sha256$2$abcd$" + hash + "00",
      "pbkdf2-sha256$2$abcd",
  };
  for (const std::string& text : bad) EXPECT_FALSE(verify_secret("x", text)) << text;
}

// Hashes stored by earlier versions still let the user in, and say that
// they should be replaced.
TEST(SecretHash, EarlierFormStillVerifiesAndAsksForAnUpgrade) {
  const std::vector<std::uint8_t> salt(kSecretSaltBytes, 0x5A);
  // Uses the full salt size and iteration count, so the upgrade request is due to the scheme and
  // not to weak parameters.
  const std::string earlier = make_secret_hash("zazor", salt, kSecretHashIterations);
  EXPECT_TRUE(verify_secret("zazor", earlier));
  EXPECT_FALSE(verify_secret("zazoR", earlier));
  EXPECT_TRUE(secret_hash_needs_upgrade(earlier));
  EXPECT_FALSE(secret_hash_needs_upgrade(""));
  EXPECT_FALSE(secret_hash_needs_upgrade("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA"));
}

TEST(SecretHash, ArgonTextsAskingTooMuchOrMalformedMatchNothing) {
  const auto stored = make_secret_hash("x");
  ASSERT_TRUE(stored);
  ASSERT_TRUE(verify_secret("x", *stored));
  std::string huge_memory = *stored;
  // Replaces the digits between "m=" and the first comma. In "$argon2id$v=19$m=65536,t=2" those
  // stand at 15 and 22, so 22 - 15 - 2 = 5 characters go. Since m counts KiB, the new value asks
  // for about 4 TiB.
  huge_memory.replace(huge_memory.find("m=") + 2, huge_memory.find(',') - huge_memory.find("m=") - 2,
                      "4294967295");
  std::string many_passes = *stored;
  // The comma search has to start at t, because the first comma in the text ends the m value.
  const std::size_t t = many_passes.find("t=") + 2;
  many_passes.replace(t, many_passes.find(',', t) - t, "100000");
  // Cutting four base64 characters shortens the hash by three bytes, and the added "A" makes it
  // too long. The zero byte goes in right after "$argon2id$", where code that reads C strings
  // would see the text end.
  const std::string bad[] = {
      huge_memory,
      many_passes,
      stored->substr(0, stored->size() - 4),
      *stored + "A",
      "$argon2id$",
      "$argon2id$v=19$m=,t=2,p=1$c2FsdA$aGFzaA",
      std::string(*stored).insert(10, std::string(1, '\0')),
      "$argon2id$" + std::string(200, 'A'),
  };
  for (const std::string& text : bad) EXPECT_FALSE(verify_secret("x", text)) << text;
}

TEST(SecretHash, HexAndCompareHelpers) {
  const std::vector<std::uint8_t> data = {0x00, 0x7f, 0x80, 0xff};
  EXPECT_EQ(to_hex(data), "007f80ff");
  // Upper and lower case digits are both read, though to_hex writes lower case.
  EXPECT_EQ(from_hex("007F80ff"), data);
  EXPECT_FALSE(from_hex("0"));
  EXPECT_FALSE(from_hex("0g"));
  const std::vector<std::uint8_t> other = {0x00, 0x7f, 0x80, 0xfe};
  EXPECT_TRUE(constant_time_equal(data, data));
  EXPECT_FALSE(constant_time_equal(data, other));
  // The three shared bytes are equal, so the length alone must make the result false.
  EXPECT_FALSE(constant_time_equal(data, std::span(data).first(3)));
  const auto random = random_bytes(32);
  ASSERT_TRUE(random);
  EXPECT_EQ(random->size(), 32u);
}

}  // namespace
}  // namespace qrm
