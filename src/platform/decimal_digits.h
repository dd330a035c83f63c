#pragma once
// A finite number as its leading significant decimal digits, the common
// ground of every number format: value = 0.d1 d2 d3 ... x 10^scale.
//
// The digits are those of the exact binary value, rounded halves away from
// zero, and at most 17 of them are kept, so a number fits in the record
// itself: formatting a value needs no memory of its own.

#include <array>
#include <string_view>

namespace qrm {

struct DecimalDigits {
  static constexpr int kMaxDigits = 17;

  bool negative = false;
  // Significant digits in use; no leading or trailing zeros, none for zero.
  int count = 0;
  int scale = 0;
  // One place more than kept, for the carry of a rounding.
  std::array<char, kMaxDigits + 1> digits{};

  // Digit `index` ('0' beyond the kept digits).
  char at(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
  std::string_view view() const { return {digits.data(), static_cast<std::size_t>(count)}; }
};

// `value` (finite) rounded to `significant` digits, 1 to 17.
DecimalDigits decimal_digits(double value, int significant);

// Keeps the first `keep` digits, halves away from zero; a negative count
// leaves zero. The digits are taken as exact: rounding rounded digits again
// is what the display formats ask for.
void round_digits(DecimalDigits& d, int keep);

}  // namespace qrm
