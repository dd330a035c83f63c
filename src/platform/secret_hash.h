#pragma once
// Keeping a secret (the maker-level access code) as a salted, slow hash, so
// the settings file never holds it in clear and a copied file does not give
// it away quickly. The hash is libsodium's Argon2id (crypto_pwhash).
//
// Stored form: libsodium's text, "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>".
// Hashes stored by earlier versions, "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>",
// still verify; secret_hash_needs_upgrade() tells the caller to store the
// new form after the next successful check. PBKDF2 is built on libsodium's
// HMAC-SHA256 for that.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrm {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 in pieces (libsodium's).
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  // Ends the hash; the object must not be used afterwards.
  Sha256Digest finish();

  static Sha256Digest of(std::string_view text);

 private:
  crypto_hash_sha256_state state_;
};

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                             std::size_t length);

// The earlier form's work factor, and the sizes of its salt and hash.
inline constexpr std::uint32_t kSecretHashIterations = 10000;
inline constexpr std::size_t kSecretSaltBytes = 16;
inline constexpr std::size_t kSecretHashBytes = 32;
// Stored hashes asking for more work than this are refused rather than run:
// an edited settings file must not be able to hang the login or take all
// memory.
inline constexpr std::uint32_t kMaxSecretHashIterations = 10'000'000;
inline constexpr std::uint64_t kMaxSecretHashMemoryKiB = 1024 * 1024;  // 1 GiB
inline constexpr std::uint64_t kMaxSecretHashPasses = 64;

// Bytes from the system's random source; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> random_bytes(std::size_t count);

// The stored form (Argon2id, fresh random salt); nothing when it cannot be
// made (no memory for the hash).
std::optional<std::string> make_secret_hash(std::string_view secret);
// The earlier stored form for a given salt and work factor (to check what
// older versions stored, and for tests).
std::string make_secret_hash(std::string_view secret, std::span<const std::uint8_t> salt,
                             std::uint32_t iterations = kSecretHashIterations);
// True when `secret` is the one `stored` was made from, in either form. A
// malformed stored text matches nothing. The comparison takes the same time
// wherever the hashes differ.
bool verify_secret(std::string_view secret, std::string_view stored);
// True for a stored hash of the earlier form, which should be replaced by
// make_secret_hash(secret) once the secret has been checked.
bool secret_hash_needs_upgrade(std::string_view stored);

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
std::string to_hex(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex);

}  // namespace qrm
