#include "platform/decimal_digits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace qrm {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int kWideBits = 128;
constexpr int kMaxPow10 = 38;  // 10^38 < 2^128

constexpr std::array<Wide, kMaxPow10 + 1> kPow10 = [] {
  std::array<Wide, kMaxPow10 + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10u;
  return p;
}();

constexpr int wide_bit_width(Wide x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
}

constexpr std::array<int, kMaxPow10 + 1> kPow10Bits = [] {
  std::array<int, kMaxPow10 + 1> bits{};
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = wide_bit_width(kPow10[i]);
  return bits;
}();

constexpr int kMantissaBits = 52;
constexpr std::uint64_t kExponentMask = 0x7FF;
constexpr int kSubnormalExponent = -1074;  // value = m x 2^-1074 for biased exponent 0

// floor(k x log10 2) in integers, exact for |k| <= 2620.
constexpr int floor_log10_pow2(int k) { return (k * 315653) >> 20; }

Wide pow10(int p) { return kPow10[static_cast<std::size_t>(p)]; }
int pow10_bits(int p) { return kPow10Bits[static_cast<std::size_t>(p)]; }

void strip_trailing_zeros(DecimalDigits& d) {
  while (d.count > 0 && d.digits[static_cast<std::size_t>(d.count - 1)] == '0') --d.count;
  if (d.count == 0) d.scale = 0;
}

// m x 2^e x 10^p split into its integer part and whether the rest is at
// least one half, in exact integer arithmetic; false when the numbers do not
// fit in 128 bits.
struct Scaled {
  Wide whole = 0;
  bool half_or_more = false;
};

Scaled divide(Wide n, Wide d) {
  if ((n >> 64) == 0 && (d >> 64) == 0) {
    const auto n64 = static_cast<std::uint64_t>(n);
    const auto d64 = static_cast<std::uint64_t>(d);
    const std::uint64_t rest = n64 % d64;
    return {n64 / d64, rest >= d64 - rest};
  }
  const Wide rest = n % d;
  return {n / d, rest >= d - rest};
}

bool scale_exactly(std::uint64_t m, int e, int p, Scaled& out) {
  if (p > kMaxPow10 || p < -kMaxPow10) return false;
  if (p >= 0) {
    if (std::bit_width(m) + pow10_bits(p) > kWideBits) return false;
    const Wide n = Wide(m) * pow10(p);
    if (e >= 0) {
      if (wide_bit_width(n) + e > kWideBits) return false;
      out = {n << e, false};
      return true;
    }
    const int s = -e;
    if (s >= kWideBits) return false;
    const Wide half = Wide(1) << (s - 1);
    out = {n >> s, (n & ((half << 1) - 1)) >= half};
    return true;
  }
  Wide d = pow10(-p);
  if (e >= 0) {
    if (std::bit_width(m) + e > kWideBits) return false;
    out = divide(Wide(m) << e, d);
    return true;
  }
  const int s = -e;
  if (pow10_bits(-p) + s > kWideBits) return false;
  out = divide(m, d << s);
  return true;
}

// The common case: the value times a power of ten fits in 128 bits, and the
// rounded digits come out of one multiplication (or division) and a shift.
// Covers floats from about 1e-25 up and doubles from 1e-8 to 1e20.
bool integer_digits(double value, int significant, DecimalDigits& d) {
  // value = m x 2^e, straight from the bits.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> kMantissaBits) & kExponentMask);
  std::uint64_t m = bits & ((std::uint64_t{1} << kMantissaBits) - 1);
  int e = kSubnormalExponent;
  if (biased != 0) {
    m |= std::uint64_t{1} << kMantissaBits;
    e = biased + kSubnormalExponent - 1;
  }
  // 2^(k-1) <= value < 2^k: the decimal exponent is floor((k-1) log10 2)
  // or the next one up.
  const int k = std::bit_width(m) + e;
  int exponent = floor_log10_pow2(k - 1);
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;
  for (int attempt = 0; attempt < 2; ++attempt, ++exponent) {
    Scaled s;
    if (!scale_exactly(m, e, significant - 1 - exponent, s)) return false;
    if (s.whole >= pow10(significant)) continue;
    auto q = static_cast<std::uint64_t>(s.whole) + (s.half_or_more ? 1u : 0u);
    if (q == pow10(significant)) {
      q = 1;  // 9.99...95 rounds up to 10
      ++exponent;
    }
    const auto result = std::to_chars(d.digits.data(), d.digits.data() + d.digits.size(), q);
    d.count = static_cast<int>(result.ptr - d.digits.data());
    d.scale = exponent + 1;
    strip_trailing_zeros(d);
    return true;
  }
  return false;
}

// Every digit of the exact value (a double m x 2^e, m odd, with e < 0 has
// exactly -e decimals), of which one more than needed is kept for rounding.
void exact_digits(double value, int significant, DecimalDigits& d) {
  int binary_exponent = 0;
  const double fraction = std::frexp(value, &binary_exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int exponent = binary_exponent - 53 + std::countr_zero(mantissa);
  const int decimals = exponent < 0 ? -exponent : 0;

  char buffer[1200];  // 1074 decimals of the smallest subnormal, or 309 digits
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

  const std::size_t point = std::min(text.find('.'), text.size());
  const int wanted = significant + 1;
  int integer_digits = 0;
  int leading_fraction_zeros = 0;
  bool seen_nonzero = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') continue;
    if (!seen_nonzero && c == '0') {
      if (i > point) ++leading_fraction_zeros;
      continue;
    }
    seen_nonzero = true;
    if (d.count < wanted) d.digits[static_cast<std::size_t>(d.count++)] = c;
    if (i < point) ++integer_digits;
  }
  d.scale = integer_digits > 0 ? integer_digits : -leading_fraction_zeros;
  strip_trailing_zeros(d);
  round_digits(d, significant);
}

// 17 correctly rounded digits decide every rounding to fewer, except for a
// tail of exactly 5000...: that may be a rounded-up 4999..., and then the
// exact digits decide.
bool seventeen_digits(double value, int significant, DecimalDigits& d) {
  constexpr int kQuickDigits = 17;
  if (significant >= kQuickDigits - 1) return false;
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, kQuickDigits - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // d.dddddddddddddddde[+-]XX
  d.digits[0] = text[0];
  std::copy_n(text.data() + 2, kQuickDigits - 1, d.digits.data() + 1);
  d.count = kQuickDigits;
  int exponent = 0;
  std::from_chars(text.data() + kQuickDigits + 3, text.data() + text.size(), exponent);
  d.scale = (text[kQuickDigits + 2] == '-' ? -exponent : exponent) + 1;
  const std::string_view tail = d.view().substr(static_cast<std::size_t>(significant));
  if (tail.front() == '5' && tail.find_first_not_of('0', 1) == std::string_view::npos) return false;
  strip_trailing_zeros(d);
  round_digits(d, significant);
  return true;
}

}  // namespace

void round_digits(DecimalDigits& d, int keep) {
  if (keep < 0) {
    d.count = 0;
    d.scale = 0;
    return;
  }
  if (keep >= d.count) return;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') --i;
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      ++d.scale;
      return;
    }
    ++d.digits[static_cast<std::size_t>(i)];
    d.count = i + 1;  // the nines became zeros
    return;
  }
  strip_trailing_zeros(d);
}

DecimalDigits decimal_digits(double value, int significant) {
  significant = std::clamp(significant, 1, DecimalDigits::kMaxDigits);
  DecimalDigits d;
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0.0) return d;
  if (integer_digits(value, significant, d)) return d;
  d.count = 0;
  if (seventeen_digits(value, significant, d)) return d;
  d.count = 0;
  exact_digits(value, significant, d);
  return d;
}

}  // namespace qrm
