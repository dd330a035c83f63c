/*
 * Makes and checks stored secret hashes on top of libsodium. verify_secret() picks the checker by
 * the prefix of the stored text: Argon2id texts go to the library once their cost is within
 * limits, and the rest is parsed as the earlier form, derived again with PBKDF2 and compared in
 * constant time. New hashes are Argon2id only, while the earlier form can still be produced for a
 * given salt. The hex, random and SHA-256 helpers serve both this code and outside callers.
 */
#include "platform/secret_hash.h"

#include <charconv>
#include <cstring>

namespace qrm {

namespace {

constexpr std::string_view kLegacyScheme = "pbkdf2-sha256";
constexpr std::string_view kArgonPrefix = "$argon2id$";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// libsodium must be set up once before its first use; it is safe to call
// from several threads.
bool sodium_ready() {
  // sodium_init() gives 0 the first time, 1 when it was already done and -1 on failure, so both
  // non-negative results count as ready. The static keeps the first outcome for the life of the
  // process.
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

// The number after `key` ("m=", "t=") in the parameter field of an Argon2
// text; nothing when it is missing or not a number.
std::optional<std::uint64_t> argon_parameter(std::string_view stored, std::string_view key) {
  const std::size_t at = stored.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const char* first = stored.data() + at + key.size();
  const char* last = stored.data() + stored.size();
  std::uint64_t value = 0;
  const auto parsed = std::from_chars(first, last, value);
  // Parsing stops at the first non-digit, so "$m=65536,t=2" gives 65536 for "$m=". A number too
  // large for 64 bits sets ec and gives nothing, so it cannot wrap round to a small cost.
  if (parsed.ec != std::errc() || parsed.ptr == first) return std::nullopt;
  return value;
}

bool verify_argon(std::string_view secret, std::string_view stored) {
  // The text must be one the library could have written, and not ask for
  // more memory or time than a login may take.
  if (stored.size() >= crypto_pwhash_STRBYTES || stored.find('\0') != std::string_view::npos) return false;
  // The separators belong to the search keys, so a match can only begin at the start of a
  // parameter.
  const auto memory = argon_parameter(stored, "$m=");
  const auto passes = argon_parameter(stored, ",t=");
  if (!memory || !passes || *memory > kMaxSecretHashMemoryKiB || *passes > kMaxSecretHashPasses) return false;
  char text[crypto_pwhash_STRBYTES] = {};
  // The size check above leaves at least one zero byte after the copy, which the library needs as
  // the end of the string.
  std::memcpy(text, stored.data(), stored.size());
  return crypto_pwhash_str_verify(text, secret.data(), secret.size()) == 0;
}

bool verify_legacy(std::string_view secret, std::string_view stored) {
  // scheme $ iterations $ salt $ hash
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dollar = stored.find('$');
    if (dollar == std::string_view::npos) return false;
    fields[i] = stored.substr(0, dollar);
    stored.remove_prefix(dollar + 1);
  }
  // The rest is taken whole; a further "$" in it makes from_hex() fail.
  fields[3] = stored;
  if (fields[0] != kLegacyScheme || fields[1].empty()) return false;
  std::uint32_t iterations = 0;
  const auto parsed = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), iterations);
  // The whole field must be a number: "10000x" stops before the "x" and is refused.
  if (parsed.ec != std::errc() || parsed.ptr != fields[1].data() + fields[1].size() || iterations == 0 ||
      iterations > kMaxSecretHashIterations) {
    return false;
  }
  const auto salt = from_hex(fields[2]);
  const auto expected = from_hex(fields[3]);
  // The length is fixed because it also sets how much is derived below: an empty hash would
  // otherwise be compared with an empty result and match any secret.
  if (!salt || salt->empty() || !expected || expected->size() != kSecretHashBytes) {
    return false;
  }
  const auto actual = pbkdf2_hmac_sha256(bytes_of(secret), *salt, iterations, expected->size());
  return constant_time_equal(actual, *expected);
}

}  // namespace

Sha256::Sha256() {
  (void)sodium_ready();
  crypto_hash_sha256_init(&state_);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  crypto_hash_sha256_update(&state_, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view text) { update(bytes_of(text)); }

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  crypto_hash_sha256_final(&state_, digest.data());
  return digest;
}

Sha256Digest Sha256::of(std::string_view text) {
  Sha256 h;
  h.update(text);
  return h.finish();
}

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  (void)sodium_ready();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  Sha256Digest mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

// Fills the result in blocks of 32 bytes, each the XOR of a chain of `iterations` HMACs, and cuts
// the last one to fit: a length of 40 takes two blocks and uses 8 bytes of the second.
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                             std::size_t length) {
  (void)sodium_ready();
  // The key is set up once; each round copies the prepared state.
  crypto_auth_hmacsha256_state keyed;
  crypto_auth_hmacsha256_init(&keyed, password.data(), password.size());
  // `b` carries the block number in a block's first round; later rounds leave it empty, which adds
  // nothing to the MAC.
  const auto prf = [&keyed](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b = {}) {
    crypto_auth_hmacsha256_state state = keyed;
    crypto_auth_hmacsha256_update(&state, a.data(), a.size());
    crypto_auth_hmacsha256_update(&state, b.data(), b.size());
    Sha256Digest mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    return mac;
  };
  std::vector<std::uint8_t> derived;
  derived.reserve(length);
  for (std::uint32_t block = 1; derived.size() < length; ++block) {
    // The block number goes in with its high byte first and counts from 1, so the first block uses
    // 0, 0, 0, 1.
    const std::array<std::uint8_t, 4> index = {
        static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
        static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
    Sha256Digest u = prf(salt, index);
    Sha256Digest t = u;
    // Starts at 1 because the first HMAC is already in `t`; 10000 iterations run this loop 9999
    // times.
    for (std::uint32_t round = 1; round < iterations; ++round) {
      u = prf(u);
      for (std::size_t i = 0; i < t.size(); ++i) t[i] ^= u[i];
    }
    for (std::size_t i = 0; i < t.size() && derived.size() < length; ++i) derived.push_back(t[i]);
  }
  return derived;
}

std::optional<std::vector<std::uint8_t>> random_bytes(std::size_t count) {
  if (!sodium_ready()) return std::nullopt;
  std::vector<std::uint8_t> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

// Takes digits of either case, two to a byte: "3F" becomes 3 * 16 + 15 = 63. Empty text gives an
// empty vector, not nothing, so a caller that needs bytes must check for that.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Only the contents are compared in constant time; a difference in length shows at once.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  (void)sodium_ready();
  return ::sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Writes the four fields in the order verify_legacy() splits them.
std::string make_secret_hash(std::string_view secret, std::span<const std::uint8_t> salt,
                             std::uint32_t iterations) {
  const auto hash = pbkdf2_hmac_sha256(bytes_of(secret), salt, iterations, kSecretHashBytes);
  return std::string(kLegacyScheme) + "$" + std::to_string(iterations) + "$" + to_hex(salt) + "$" +
         to_hex(hash);
}

std::optional<std::string> make_secret_hash(std::string_view secret) {
  if (!sodium_ready()) return std::nullopt;
  char text[crypto_pwhash_STRBYTES] = {};
  // The library draws the salt and writes it into the text with the cost, so hashing one secret
  // twice gives different texts. The cost chosen here has to stay within the limits in
  // verify_argon(), or new hashes would be refused.
  if (crypto_pwhash_str(text, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(text);
}

bool verify_secret(std::string_view secret, std::string_view stored) {
  if (!sodium_ready()) return false;
  if (stored.starts_with(kArgonPrefix)) return verify_argon(secret, stored);
  return verify_legacy(secret, stored);
}

bool secret_hash_needs_upgrade(std::string_view stored) {
  // The "$" is part of the test, so a scheme whose name merely begins the same way does not match.
  return stored.starts_with(std::string(kLegacyScheme) + "$");
}

}  // namespace qrm
