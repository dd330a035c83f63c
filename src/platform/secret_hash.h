#pragma once
// Keeping a secret (the maker-level access code) as a salted, slow hash, so
// the settings file never holds it in clear and a copied file does not give
// it away quickly. SHA-256 and PBKDF2-HMAC-SHA256 are written out here because
// no crypto library is part of the build.
//
// Stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", lower-case
// hex, e.g. pbkdf2-sha256$10000$6f1c...$9a2b...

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

class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  // Ends the hash; the object must not be used afterwards.
  Sha256Digest finish();

  static Sha256Digest of(std::string_view text);

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t block_used_ = 0;
  std::uint64_t total_bytes_ = 0;
};

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                             std::size_t length);

inline constexpr std::uint32_t kSecretHashIterations = 10000;
inline constexpr std::size_t kSecretSaltBytes = 16;
inline constexpr std::size_t kSecretHashBytes = 32;
// Stored hashes asking for more work than this are refused rather than run:
// an edited settings file must not be able to hang the login.
inline constexpr std::uint32_t kMaxSecretHashIterations = 10'000'000;

// Bytes from the kernel's random source; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> random_bytes(std::size_t count);

// The stored form with a fresh random salt; nothing without a random source.
std::optional<std::string> make_secret_hash(std::string_view secret);
// The stored form for a given salt and work factor.
std::string make_secret_hash(std::string_view secret, std::span<const std::uint8_t> salt,
                             std::uint32_t iterations = kSecretHashIterations);
// True when `secret` is the one `stored` was made from. A malformed stored
// text matches nothing. The comparison takes the same time wherever the
// hashes differ.
bool verify_secret(std::string_view secret, std::string_view stored);

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
std::string to_hex(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex);

}  // namespace qrm
