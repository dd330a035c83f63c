#pragma once
// Numbers as people read and type them. The window and CSV files use the
// user's regional format (decimal and group separator); configuration files
// use the fixed format of invariant(). Formatting and parsing follow the rules
// of the desktop toolkit the tool's users know, so that a value shown in one
// version of the tool is shown the same way here:
//
// Formatting
//  - A double is first reduced to 15 significant digits, a float to 7 (taken
//    from the exact binary value, halves away from zero); every format then
//    works on those digits. So 1.005 (binary 1.00499999...) shows as "1.01"
//    with two decimals, and a float 0.1 never shows its binary tail.
//  - format_fixed ("F<n>"): exactly n decimals, halves away from zero, no
//    group separators. 2.5 -> "3", -2.5 -> "-3", 0.125 -> "0.13".
//  - format_general ("G"): up to 15 (double) or 7 (float) significant
//    digits, no trailing zeros, no group separators. Fixed notation when the
//    decimal exponent E of the rounded value satisfies -5 < E < digits,
//    otherwise scientific with "E", a sign and at least two exponent digits:
//    1E+15, 1.5E-05, -1.234568E+07.
//  - A result whose digits are all zero never carries a minus sign: -0.0 and
//    -0.001 with two decimals both show "0" / "0.00".
//  - Infinity and not-a-number use the format's own texts: regional formats
//    "∞", "-∞", "NaN"; the invariant format "Infinity", "-Infinity", "NaN",
//    so that a value exported from a label reads back in any format.
//
// Parsing (parse_double, parse_float)
//  - Leading and trailing white space (space, tab, CR, LF, VT, FF), one
//    leading "+" or "-" directly before the digits, digits with group
//    separators, at most one decimal separator, and an exponent "e"/"E" with
//    optional sign and at least one digit. At least one digit before or after
//    the separator.
//  - A group separator only between correctly placed groups: the digits
//    before the decimal separator are one to three digits, then groups of
//    exactly three, each after one separator. In German "1.500" is 1500,
//    while "1.5", "15.00" and "1..500" are no numbers; in English "1,5" and
//    "1," are none.
//  - A no-break space as group separator also accepts a plain space.
//  - Exactly the format's infinity and not-a-number texts (after trimming
//    white space) are accepted too.
//  - A value too large for the type is rejected, not turned into infinity; a
//    value too small becomes zero.
// parse_int64 / parse_int32 take white space, an optional sign and digits
// only (no separators, no exponent) and reject values out of range.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrm {

class NumberFormat {
 public:
  // Significant digits of the general format and of the digit reduction.
  static constexpr int kDoubleDigits = 15;
  static constexpr int kFloatDigits = 7;
  static constexpr int kMaxDecimals = 99;

  // English separators: "." and ",".
  NumberFormat();
  NumberFormat(std::string decimal_separator, std::string group_separator);

  // "de_DE", "de_DE.UTF-8", "de-DE", "fr_CH@euro", "C", "POSIX" ... from a
  // small table of separators, so no installed system locale is needed.
  // Unknown names give the English separators.
  static NumberFormat from_locale_name(std::string_view name);
  // The first non-empty of LC_ALL, LC_NUMERIC and LANG.
  static NumberFormat from_environment();
  // The fixed format of configuration files: "." and no group separator.
  static NumberFormat invariant();

  const std::string& decimal_separator() const { return decimal_separator_; }
  const std::string& group_separator() const { return group_separator_; }
  const std::string& positive_infinity() const { return positive_infinity_; }
  const std::string& negative_infinity() const { return negative_infinity_; }
  const std::string& not_a_number() const { return not_a_number_; }

  std::string format_fixed(double value, int decimals) const;
  std::string format_fixed(float value, int decimals) const;
  std::string format_general(double value) const;
  std::string format_general(float value) const;
  // General format with the given number of significant digits (1 to 17).
  std::string format_general(double value, int significant) const;
  // A catalogue row's display: decimals >= 0 fixed, otherwise general.
  std::string format_decimals(double value, int decimals) const;
  std::string format_decimals(float value, int decimals) const;

  // The same formats written into `out`, whose old text is replaced. They
  // need no memory of their own, so a string that already has the room is
  // not reallocated: the refresh walk formats every monitor value on every
  // service cycle.
  void format_fixed_to(std::string& out, double value, int decimals) const;
  void format_fixed_to(std::string& out, float value, int decimals) const;
  void format_general_to(std::string& out, double value, int significant = kDoubleDigits) const;
  void format_general_to(std::string& out, float value) const;
  void format_decimals_to(std::string& out, double value, int decimals) const;
  void format_decimals_to(std::string& out, float value, int decimals) const;
  // A float label's two texts at once: `text` with the row's decimals and
  // `tag` in the general format, exactly as format_decimals and
  // format_general give them.
  void format_label_to(std::string& text, std::string& tag, float value, int decimals) const;

  std::optional<double> parse_double(std::string_view text) const;
  std::optional<float> parse_float(std::string_view text) const;
  std::optional<std::int64_t> parse_int64(std::string_view text) const;
  std::optional<std::int32_t> parse_int32(std::string_view text) const;

  bool operator==(const NumberFormat&) const = default;

 private:
  std::string decimal_separator_;
  std::string group_separator_;
  std::string positive_infinity_;
  std::string negative_infinity_;
  std::string not_a_number_;
};

// The format of the user's numbers for this process: the environment's until
// the program sets another (the window from the desktop, --locale from the
// command line). Safe to call from any thread.
NumberFormat current_number_format();
void set_current_number_format(NumberFormat format);

}  // namespace qrm
