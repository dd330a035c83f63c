/*
 * Expands a double into its exact decimal digits, rounds them, and lays them out as fixed or
 * general text. The format functions deal with NaN and the infinities first, then pass the value
 * through reduced_digits to fixed_from_digits or general_from_digits. A Digits value carries the
 * number between these steps, and stripping its trailing zeros after each change of digits gives
 * zero a single form, the empty digit string.
 */
#pragma once
// The number formatting as it was before it was made allocation-free: plain
// string work on the exact decimal digits, slow but easy to check by eye. The
// formatting tests compare the shipped formatter with it value by value, so
// the faster one cannot drift from what users have always been shown.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/number_format.h"

namespace qrm::test::oracle {

// Stands for 0.DIGITS times 10^scale: 12.5 is "125" with scale 2, 0.0625 is "625" with scale -1.
struct Digits {
  bool negative = false;
  std::string digits;
  int scale = 0;
};

// Dropping zeros at the end leaves scale alone, since scale counts from the front. Zero gets scale
// 0, but its sign stays.
inline void strip_trailing_zeros(Digits& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.scale = 0;
}

inline Digits exact_digits(double value) {
  Digits d;
  // signbit also sees the sign of -0.0, which a comparison with 0 would miss.
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0.0) return d;
  int binary_exponent = 0;
  // The fraction lies in [0.5, 1), so times 2^53 it is a whole number with nothing lost. Taking
  // out its trailing zero bits leaves value = odd * 2^exponent, and an odd number times 2^-n has
  // exactly n decimals: 0.375 = 3 * 2^-3 needs 3. Asking to_chars for that many prints the value
  // without rounding.
  const double fraction = std::frexp(value, &binary_exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int exponent = binary_exponent - 53 + std::countr_zero(mantissa);
  const int decimals = exponent < 0 ? -exponent : 0;

  // Large enough for the longest output, the smallest subnormal 2^-1074 with its 1074 decimals and
  // "0." in front.
  char buffer[1200];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

  // Without a point find returns npos, and min turns that into the end of the text, so every digit
  // counts as an integer digit.
  const std::size_t point = std::min(text.find('.'), text.size());
  int integer_digits = 0;
  int leading_fraction_zeros = 0;
  bool seen_nonzero = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') continue;
    if (!seen_nonzero && c == '0') {
      // Zeros between the point and the first other digit are not stored but counted, and become
      // the negative scale.
      if (i > point) ++leading_fraction_zeros;
      continue;
    }
    seen_nonzero = true;
    d.digits.push_back(c);
    if (i < point) ++integer_digits;
  }
  d.scale = integer_digits > 0 ? integer_digits : -leading_fraction_zeros;
  strip_trailing_zeros(d);
  return d;
}

// Keeps the first keep digits and rounds half away from zero, looking at the next digit alone.
// With keep 0 that digit decides between zero and one unit: "6" with scale 0 becomes "1" with
// scale 1, so 0.6 gives 1. A negative keep means the value is below a tenth of the last place, so
// it becomes zero.
inline void round_at(Digits& d, int keep) {
  if (keep < 0) {
    d.digits.clear();
    d.scale = 0;
    return;
  }
  if (static_cast<std::size_t>(keep) >= d.digits.size()) return;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    // The carry runs left through nines. If all were nines, a 1 goes in front and the scale grows:
    // 9.96 kept to 2 digits turns "99" into "100" with scale 2, which is 10.
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.scale;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  strip_trailing_zeros(d);
}

// Always from the exact digits: the shipped formatter takes shortcuts, the
// oracle takes none.
inline Digits reduced_digits(double value, int significant) {
  Digits d = exact_digits(value);
  round_at(d, significant);
  return d;
}

// Yields '0' beyond either end, so callers can run over leading fraction zeros, where the index is
// negative, and past the last stored digit: "12" with scale 4 prints as 1200.
inline char digit_at(const Digits& d, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < d.digits.size()
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

inline void append_integer_part(const Digits& d, std::string& out) {
  if (d.scale <= 0) {
    out.push_back('0');
    return;
  }
  for (int i = 0; i < d.scale; ++i) out.push_back(digit_at(d, i));
}

inline std::string fixed_from_digits(Digits d, int decimals, const std::string& decimal_separator) {
  decimals = std::clamp(decimals, 0, NumberFormat::kMaxDecimals);
  // scale + decimals is the count of digits up to the last decimal shown. For 0.0625 with 3
  // decimals it is -1 + 3 = 2, so "625" becomes "63" and the text 0.063.
  round_at(d, d.scale + decimals);
  std::string out;
  // Tested after rounding, so a negative value that rounds to zero loses its minus sign.
  if (d.negative && !d.digits.empty()) out.push_back('-');
  append_integer_part(d, out);
  if (decimals > 0) {
    out += decimal_separator;
    for (int i = 0; i < decimals; ++i) out.push_back(digit_at(d, d.scale + i));
  }
  return out;
}

inline std::string general_from_digits(const Digits& d, int significant,
                                       const std::string& decimal_separator) {
  if (d.digits.empty()) return "0";
  std::string out;
  if (d.negative) out.push_back('-');
  const int exponent = d.scale - 1;
  const int count = static_cast<int>(d.digits.size());
  // Plain notation for exponents from -4 up to significant - 1: 0.0001 stays as it is, while
  // 0.00001 becomes 1E-05. The exponent has a sign and at least two digits.
  if (exponent > -5 && exponent < significant) {
    append_integer_part(d, out);
    if (count > d.scale) {
      out += decimal_separator;
      // Starts below zero for small values, where digit_at supplies the zeros after the point.
      for (int k = d.scale; k < count; ++k) out.push_back(digit_at(d, k));
    }
    return out;
  }
  out.push_back(d.digits[0]);
  if (count > 1) {
    out += decimal_separator;
    out.append(d.digits, 1);
  }
  out.push_back('E');
  out.push_back(exponent < 0 ? '-' : '+');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out.push_back('0');
  out += std::to_string(magnitude);
  return out;
}

// Only for values that are not finite. NaN must be tested first, as it compares false with 0 and
// would pass for negative infinity.
template <typename Real>
std::string special(const NumberFormat& f, Real value) {
  if (std::isnan(value)) return f.not_a_number();
  return value > 0 ? f.positive_infinity() : f.negative_infinity();
}

inline std::string format_fixed(const NumberFormat& f, double value, int decimals) {
  if (!std::isfinite(value)) return special(f, value);
  // Rounded twice, first to kDoubleDigits significant digits and then to the decimals; places
  // beyond the first limit are filled with zeros.
  return fixed_from_digits(reduced_digits(value, NumberFormat::kDoubleDigits), decimals,
                           f.decimal_separator());
}

inline std::string format_fixed(const NumberFormat& f, float value, int decimals) {
  if (!std::isfinite(value)) return special(f, value);
  // Widening to double is exact, so the limit of kFloatDigits is what cuts the digits a float
  // can't vouch for.
  return fixed_from_digits(reduced_digits(static_cast<double>(value), NumberFormat::kFloatDigits), decimals,
                           f.decimal_separator());
}

inline std::string format_general(const NumberFormat& f, double value, int significant) {
  if (!std::isfinite(value)) return special(f, value);
  significant = std::clamp(significant, 1, 17);
  // The first rounding keeps at least kDoubleDigits digits, and more only if the caller asks for
  // more, up to 17; the second then cuts to the number asked for.
  Digits d = reduced_digits(value, std::max(significant, NumberFormat::kDoubleDigits));
  round_at(d, significant);
  return general_from_digits(d, significant, f.decimal_separator());
}

inline std::string format_general(const NumberFormat& f, float value) {
  if (!std::isfinite(value)) return special(f, value);
  return general_from_digits(reduced_digits(static_cast<double>(value), NumberFormat::kFloatDigits),
                             NumberFormat::kFloatDigits, f.decimal_separator());
}

}  // namespace qrm::test::oracle
