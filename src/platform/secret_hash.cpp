#include "platform/secret_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>

namespace qrm {

namespace {

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::size_t kBlockBytes = 64;
constexpr std::string_view kScheme = "pbkdf2-sha256";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// HMAC with the padded key hashed once; each PBKDF2 round then costs two
// compressions instead of four.
class Hmac {
 public:
  explicit Hmac(std::span<const std::uint8_t> key) {
    std::array<std::uint8_t, kBlockBytes> padded{};
    if (key.size() > kBlockBytes) {
      const Sha256Digest short_key = [&] {
        Sha256 h;
        h.update(key);
        return h.finish();
      }();
      std::copy(short_key.begin(), short_key.end(), padded.begin());
    } else {
      std::copy(key.begin(), key.end(), padded.begin());
    }
    std::array<std::uint8_t, kBlockBytes> inner_pad{};
    std::array<std::uint8_t, kBlockBytes> outer_pad{};
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
      inner_pad[i] = static_cast<std::uint8_t>(padded[i] ^ 0x36);
      outer_pad[i] = static_cast<std::uint8_t>(padded[i] ^ 0x5c);
    }
    inner_.update(inner_pad);
    outer_.update(outer_pad);
  }

  Sha256Digest operator()(std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t> more = {}) const {
    Sha256 inner = inner_;
    inner.update(message);
    inner.update(more);
    const Sha256Digest inner_digest = inner.finish();
    Sha256 outer = outer_;
    outer.update(inner_digest);
    return outer.finish();
  }

 private:
  Sha256 inner_;
  Sha256 outer_;
};

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

void Sha256::compress(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
           (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  total_bytes_ += bytes.size();
  std::size_t i = 0;
  if (block_used_ > 0) {
    while (i < bytes.size() && block_used_ < kBlockBytes) block_[block_used_++] = bytes[i++];
    if (block_used_ < kBlockBytes) return;
    compress(block_.data());
    block_used_ = 0;
  }
  for (; i + kBlockBytes <= bytes.size(); i += kBlockBytes) compress(bytes.data() + i);
  while (i < bytes.size()) block_[block_used_++] = bytes[i++];
}

void Sha256::update(std::string_view text) { update(bytes_of(text)); }

Sha256Digest Sha256::finish() {
  const std::uint64_t bit_length = total_bytes_ * 8;
  block_[block_used_++] = 0x80;
  if (block_used_ > kBlockBytes - 8) {
    while (block_used_ < kBlockBytes) block_[block_used_++] = 0;
    compress(block_.data());
    block_used_ = 0;
  }
  while (block_used_ < kBlockBytes - 8) block_[block_used_++] = 0;
  for (int shift = 56; shift >= 0; shift -= 8) {
    block_[block_used_++] = static_cast<std::uint8_t>(bit_length >> shift);
  }
  compress(block_.data());
  Sha256Digest digest{};
  for (std::size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  return digest;
}

Sha256Digest Sha256::of(std::string_view text) {
  Sha256 h;
  h.update(text);
  return h.finish();
}

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  return Hmac(key)(message);
}

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                             std::size_t length) {
  const Hmac prf(password);
  std::vector<std::uint8_t> derived;
  derived.reserve(length);
  for (std::uint32_t block = 1; derived.size() < length; ++block) {
    const std::array<std::uint8_t, 4> index = {
        static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
        static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
    Sha256Digest u = prf(salt, index);
    Sha256Digest t = u;
    for (std::uint32_t round = 1; round < iterations; ++round) {
      u = prf(u);
      for (std::size_t i = 0; i < t.size(); ++i) t[i] ^= u[i];
    }
    for (std::size_t i = 0; i < t.size() && derived.size() < length; ++i) derived.push_back(t[i]);
  }
  return derived;
}

std::optional<std::vector<std::uint8_t>> random_bytes(std::size_t count) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, bytes.data() + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != count) return std::nullopt;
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
  if (a.size() != b.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

std::string make_secret_hash(std::string_view secret, std::span<const std::uint8_t> salt,
                             std::uint32_t iterations) {
  const auto hash = pbkdf2_hmac_sha256(bytes_of(secret), salt, iterations, kSecretHashBytes);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + to_hex(salt) + "$" + to_hex(hash);
}

std::optional<std::string> make_secret_hash(std::string_view secret) {
  const auto salt = random_bytes(kSecretSaltBytes);
  if (!salt) return std::nullopt;
  return make_secret_hash(secret, *salt, kSecretHashIterations);
}

bool verify_secret(std::string_view secret, std::string_view stored) {
  // scheme $ iterations $ salt $ hash
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dollar = stored.find('$');
    if (dollar == std::string_view::npos) return false;
    fields[i] = stored.substr(0, dollar);
    stored.remove_prefix(dollar + 1);
  }
  fields[3] = stored;
  if (fields[0] != kScheme || fields[1].empty()) return false;
  std::uint32_t iterations = 0;
  const auto parsed = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), iterations);
  if (parsed.ec != std::errc() || parsed.ptr != fields[1].data() + fields[1].size() || iterations == 0 ||
      iterations > kMaxSecretHashIterations) {
    return false;
  }
  const auto salt = from_hex(fields[2]);
  const auto expected = from_hex(fields[3]);
  if (!salt || salt->empty() || !expected || expected->size() != kSecretHashBytes) {
    return false;
  }
  const auto actual = pbkdf2_hmac_sha256(bytes_of(secret), *salt, iterations, expected->size());
  return constant_time_equal(actual, *expected);
}

}  // namespace qrm
