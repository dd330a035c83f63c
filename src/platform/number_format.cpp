/*
 * Turns floating-point values into text and text back into numbers, using the separators and
 * special texts held by a format object. Formatting deals with NaN and infinity first, reduces a
 * finite value to decimal digits, rounds those, computes the exact text length and then fills the
 * caller's string. Parsing collects the digits as a whole number with a decimal exponent, hands
 * that to from_chars, and tries the special texts only when the number grammar fails. The
 * process-wide current format sits in a lazily filled slot behind a mutex and is handed out as a
 * copy.
 */
#include "platform/number_format.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/decimal_digits.h"

namespace qrm {

namespace {

// The UTF-8 form of U+00A0 takes two bytes, so separators are strings and text lengths count
// bytes, not characters.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

struct LocaleSeparators {
  std::string_view language;
  std::string_view territory;  // empty: every territory of the language
  std::string_view decimal;
  std::string_view group;
};

// Separators of the common desktop locales. A territory entry wins over the
// language's entry; anything not listed uses the English separators.
constexpr LocaleSeparators kLocaleTable[] = {
    {"bg", "", ",", kNoBreakSpace}, {"cs", "", ",", kNoBreakSpace}, {"da", "", ",", "."},
    {"de", "", ",", "."},           {"de", "CH", ".", "'"},         {"de", "LI", ".", "'"},
    {"el", "", ",", "."},           {"en", "", ".", ","},           {"es", "", ",", "."},
    {"es", "MX", ".", ","},         {"es", "US", ".", ","},         {"et", "", ",", kNoBreakSpace},
    {"fi", "", ",", kNoBreakSpace}, {"fr", "", ",", kNoBreakSpace}, {"hr", "", ",", "."},
    {"hu", "", ",", kNoBreakSpace}, {"id", "", ",", "."},           {"it", "", ",", "."},
    {"it", "CH", ".", "'"},         {"ja", "", ".", ","},           {"ko", "", ".", ","},
    {"lt", "", ",", kNoBreakSpace}, {"lv", "", ",", kNoBreakSpace}, {"nb", "", ",", kNoBreakSpace},
    {"nl", "", ",", "."},           {"nn", "", ",", kNoBreakSpace}, {"no", "", ",", kNoBreakSpace},
    {"pl", "", ",", kNoBreakSpace}, {"pt", "", ",", "."},           {"pt", "PT", ",", kNoBreakSpace},
    {"ro", "", ",", "."},           {"ru", "", ",", kNoBreakSpace}, {"sk", "", ",", kNoBreakSpace},
    {"sl", "", ",", "."},           {"sr", "", ",", "."},           {"sv", "", ",", kNoBreakSpace},
    {"tr", "", ",", "."},           {"uk", "", ",", kNoBreakSpace}, {"vi", "", ",", "."},
    {"zh", "", ".", ","},
};

constexpr std::string_view kRegionalInfinity = "\xE2\x88\x9E";  // ∞
constexpr std::string_view kRegionalNegativeInfinity = "-\xE2\x88\x9E";
constexpr std::string_view kNotANumber = "NaN";

// Parsed digits are kept up to this count; every double is decided within
// it, and a dropped non-zero digit is remembered as a trailing 1.
constexpr std::size_t kMaxParsedDigits = 800;
// Decimal exponents beyond these are infinite or zero for any double.
constexpr long kOverflowOrder = 310;
constexpr long kUnderflowOrder = -330;
// Limits the written exponent while its digits are read; one more step gives at most 1000009, so
// the sum cannot overflow a long.
constexpr long kExponentCap = 100000;

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Unlike
// std::isspace, the test does not depend on the C locale.
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text and lives no longer than it; text of white space
// alone gives an empty view.
std::string_view trim_white(std::string_view s) {
  while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

NumberFormat::NumberFormat() : NumberFormat(".", ",") {}

// Every format starts with the regional special texts; invariant() replaces the two infinities
// afterwards.
NumberFormat::NumberFormat(std::string decimal_separator, std::string group_separator)
    : decimal_separator_(std::move(decimal_separator)),
      group_separator_(std::move(group_separator)),
      positive_infinity_(kRegionalInfinity),
      negative_infinity_(kRegionalNegativeInfinity),
      not_a_number_(kNotANumber) {}

// The modifier is cut first, then the codeset, and the rest is split into language and territory.
// "de-ch.UTF-8" becomes "de" and "CH" and so gets "." and "'".
NumberFormat NumberFormat::from_locale_name(std::string_view name) {
  // language[_territory][.codeset][@modifier]; "-" is accepted for "_".
  name = name.substr(0, std::min(name.find('@'), name.size()));
  name = name.substr(0, std::min(name.find('.'), name.size()));
  const std::size_t split = std::min(name.find_first_of("_-"), name.size());
  std::string language(name.substr(0, split));
  std::string territory(split < name.size() ? name.substr(split + 1) : std::string_view{});
  // The cast to unsigned char is needed because tolower and toupper are undefined for negative
  // char values, which bytes above 127 can be.
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const LocaleSeparators* found = nullptr;
  // An exact territory match ends the search, while the language's general entry is only
  // remembered. So "es_MX" gets its own row wherever it stands in the table, and "es_AR" falls
  // back to the plain "es" row.
  for (const LocaleSeparators& entry : kLocaleTable) {
    if (entry.language != language) continue;
    if (entry.territory == territory) {
      found = &entry;
      break;
    }
    if (entry.territory.empty() && found == nullptr) found = &entry;
  }
  // "C" and "POSIX" end here too, since no row has the language "c" or "posix".
  if (found == nullptr) return NumberFormat();
  return NumberFormat(std::string(found->decimal), std::string(found->group));
}

NumberFormat NumberFormat::from_environment() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty is skipped. The first one with text decides alone: if its
    // name is unknown, the result is the English format and later variables are not consulted.
    if (value != nullptr && *value != '\0') return from_locale_name(value);
  }
  return NumberFormat();
}

NumberFormat NumberFormat::invariant() {
  NumberFormat format(".", "");
  format.positive_infinity_ = "Infinity";
  format.negative_infinity_ = "-Infinity";
  return format;
}

namespace {

// Formatting writes into the caller's string: once it has the room, a label
// refreshed on every tick costs no allocation.

bool write_special(const NumberFormat& format, double value, std::string& out) {
  // A true result means the text is complete and the caller must stop. On false, out is untouched
  // and the value is finite, which is what the digit writers work with.
  if (std::isnan(value)) {
    out.assign(format.not_a_number());
  } else if (std::isinf(value)) {
    out.assign(value > 0 ? format.positive_infinity() : format.negative_infinity());
  } else {
    return false;
  }
  return true;
}

// Writes a text of known length straight into the string's own memory.
class TextWriter {
 public:
  // The length must be the exact sum of all later put calls, because those do not check bounds:
  // too small a length writes past the end, too large a one leaves stray characters. The string
  // must not be resized while the writer is in use.
  TextWriter(std::string& out, std::size_t length) {
    out.resize(length);
    p_ = out.data();
  }
  void put(char c) { *p_++ = c; }
  void put(char c, int count) {
    // A count of zero or less writes nothing, so callers may pass the result of a subtraction
    // unchecked.
    if (count > 0) p_ = std::fill_n(p_, count, c);
  }
  void put(std::string_view text) { p_ = std::copy(text.begin(), text.end(), p_); }

 private:
  char* p_;
};

// A positive scale is the number of digits before the decimal separator; otherwise the integer
// part is a single 0. This must agree with what put_integer_part writes.
int integer_part_length(const DecimalDigits& d) { return d.scale > 0 ? d.scale : 1; }

void put_integer_part(const DecimalDigits& d, TextWriter& w) {
  if (d.scale <= 0) {
    w.put('0');
    return;
  }
  // Digits "12" with scale 5 give "12" and three zeros, 12000; digits "12345" with scale 2 give
  // "12" and leave the rest to put_decimals.
  const int kept = std::min(d.count, d.scale);
  w.put(d.view().substr(0, static_cast<std::size_t>(kept)));
  w.put('0', d.scale - kept);
}

// The digits worth 10^-1 to 10^-places: zeros before the first significant
// digit, the digits, zeros after the last.
void put_decimals(const DecimalDigits& d, int places, TextWriter& w) {
  // For 0.00123 the digits are "123" and the scale is -2, so with five places there are two
  // leading zeros, then three digits, and no zeros after them.
  const int leading = std::clamp(-d.scale, 0, places);
  const int first = std::max(d.scale, 0);
  // For 1200 the digits are "12" and the scale is 4, so first lies beyond the last digit. The
  // difference of -2 is clamped to 0 and all places become zeros.
  const int shown = std::clamp(d.count - first, 0, places - leading);
  w.put('0', leading);
  if (shown > 0) w.put(d.view().substr(static_cast<std::size_t>(first), static_cast<std::size_t>(shown)));
  w.put('0', places - leading - shown);
}

// Takes the digits by value because rounding changes them, while format_label_to still needs the
// unrounded ones for its second text.
void write_fixed(DecimalDigits d, int decimals, std::string_view decimal_separator, std::string& out) {
  decimals = std::clamp(decimals, 0, NumberFormat::kMaxDecimals);
  // The number of digits to keep follows from the scale: 1.005 has digits "1005" and scale 1, so
  // two decimals keep three digits, "101". For 0.001 with two decimals the number is 0.
  round_digits(d, d.scale + decimals);
  // Sign and length are worked out only after rounding: a small negative value may have become
  // zero and lose its minus, and a carry such as 9.99 to 10.0 adds an integer digit.
  const bool minus = d.negative && d.count > 0;
  std::size_t length = (minus ? 1 : 0) + static_cast<std::size_t>(integer_part_length(d));
  if (decimals > 0) length += decimal_separator.size() + static_cast<std::size_t>(decimals);
  TextWriter w(out, length);
  if (minus) w.put('-');
  put_integer_part(d, w);
  if (decimals > 0) {
    w.put(decimal_separator);
    put_decimals(d, decimals, w);
  }
}

// Does no rounding of its own, so the digits must already be cut to the given number of
// significant ones. That number is used here only to choose between fixed and scientific notation.
void write_general(const DecimalDigits& d, int significant, std::string_view decimal_separator,
                   std::string& out) {
  if (d.count == 0) {
    // Not assign("0"): GCC 12 at -O3 warns falsely of an overlapping copy
    // when a short literal replaces a string's contents (GCC bug 105329).
    out.assign(1, '0');
    return;
  }
  const std::size_t sign = d.negative ? 1 : 0;
  const int exponent = d.scale - 1;
  // 0.00015 has exponent -4 and stays fixed; 0.000015 has exponent -5 and becomes 1.5E-05. At the
  // upper end, with 15 digits, 1E+15 is the first power of ten in scientific notation.
  if (exponent > -5 && exponent < significant) {
    // Digit k is worth 10^(scale-1-k): the decimals are k = scale onwards.
    const int places = d.count - d.scale;
    std::size_t length = sign + static_cast<std::size_t>(integer_part_length(d));
    // A value such as 1200, with two digits and scale 4, gives places = -2 and gets no separator.
    if (places > 0) length += decimal_separator.size() + static_cast<std::size_t>(places);
    TextWriter w(out, length);
    if (d.negative) w.put('-');
    put_integer_part(d, w);
    if (places > 0) {
      w.put(decimal_separator);
      put_decimals(d, places, w);
    }
    return;
  }
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // The magnitude of a double's decimal exponent has at most three digits, so to_chars has room
  // enough and its error code needs no check.
  char exponent_digits[8];
  const auto result = std::to_chars(exponent_digits, exponent_digits + sizeof exponent_digits, magnitude);
  const auto written = static_cast<std::size_t>(result.ptr - exponent_digits);
  // At least two exponent digits.
  const std::size_t exponent_length = 2 + std::max<std::size_t>(written, 2);
  // Counts the sign, the first digit and the exponent part, which is "E", its sign and at least
  // two digits. For 1.5E-05 that is 0 + 1 + 4, and the separator and second digit make 7.
  std::size_t length = sign + 1 + exponent_length;
  if (d.count > 1) length += decimal_separator.size() + static_cast<std::size_t>(d.count - 1);
  TextWriter w(out, length);
  if (d.negative) w.put('-');
  w.put(d.digits[0]);
  if (d.count > 1) {
    w.put(decimal_separator);
    w.put(d.view().substr(1));
  }
  w.put('E');
  w.put(exponent < 0 ? '-' : '+');
  if (written < 2) w.put('0');
  w.put(std::string_view(exponent_digits, written));
}

}  // namespace

// The methods that return a string start from an empty one and call the matching _to method, so
// both ways give the same text.
std::string NumberFormat::format_fixed(double value, int decimals) const {
  std::string out;
  format_fixed_to(out, value, decimals);
  return out;
}

std::string NumberFormat::format_fixed(float value, int decimals) const {
  std::string out;
  format_fixed_to(out, value, decimals);
  return out;
}

std::string NumberFormat::format_general(double value) const { return format_general(value, kDoubleDigits); }

std::string NumberFormat::format_general(double value, int significant) const {
  std::string out;
  format_general_to(out, value, significant);
  return out;
}

std::string NumberFormat::format_general(float value) const {
  std::string out;
  format_general_to(out, value);
  return out;
}

std::string NumberFormat::format_decimals(double value, int decimals) const {
  std::string out;
  format_decimals_to(out, value, decimals);
  return out;
}

std::string NumberFormat::format_decimals(float value, int decimals) const {
  std::string out;
  format_decimals_to(out, value, decimals);
  return out;
}

void NumberFormat::format_fixed_to(std::string& out, double value, int decimals) const {
  if (write_special(*this, value, out)) return;
  write_fixed(decimal_digits(value, kDoubleDigits), decimals, decimal_separator_, out);
}

// Kept apart from the double overload because the digit count differs: a float 0.1 widened to
// double would show as 0.100000001490116 in 15 digits.
void NumberFormat::format_fixed_to(std::string& out, float value, int decimals) const {
  if (write_special(*this, value, out)) return;
  write_fixed(decimal_digits(value, kFloatDigits), decimals, decimal_separator_, out);
}

void NumberFormat::format_general_to(std::string& out, double value, int significant) const {
  if (write_special(*this, value, out)) return;
  // More than 17 significant digits would add nothing, since 17 are enough to identify any double;
  // zero and negative requests become 1.
  significant = std::clamp(significant, 1, 17);
  // Like the fixed format, fewer digits are taken from the 15-digit value.
  DecimalDigits d = decimal_digits(value, std::max(significant, kDoubleDigits));
  // Rounding twice is intended: 2.675 is stored slightly below that value, but its 15-digit form
  // is 2.675, so three digits give 2.68. For 16 or 17 digits the reduction already used that
  // number.
  round_digits(d, significant);
  write_general(d, significant, decimal_separator_, out);
}

void NumberFormat::format_general_to(std::string& out, float value) const {
  if (write_special(*this, value, out)) return;
  write_general(decimal_digits(value, kFloatDigits), kFloatDigits, decimal_separator_, out);
}

void NumberFormat::format_decimals_to(std::string& out, double value, int decimals) const {
  // A negative count is the signal for the general format, not an error.
  if (decimals >= 0) {
    format_fixed_to(out, value, decimals);
  } else {
    format_general_to(out, value);
  }
}

void NumberFormat::format_decimals_to(std::string& out, float value, int decimals) const {
  if (decimals >= 0) {
    format_fixed_to(out, value, decimals);
  } else {
    format_general_to(out, value);
  }
}

void NumberFormat::format_label_to(std::string& text, std::string& tag, float value, int decimals) const {
  if (write_special(*this, value, text)) {
    tag.assign(text);
    return;
  }
  // Both texts start from the same 7 digits; reducing once halves the work.
  const DecimalDigits d = decimal_digits(value, kFloatDigits);
  if (decimals >= 0) {
    write_fixed(d, decimals, decimal_separator_, text);
  } else {
    write_general(d, kFloatDigits, decimal_separator_, text);
  }
  write_general(d, kFloatDigits, decimal_separator_, tag);
}

namespace {

// Matches `separator` at text[pos]; a no-break space also takes a plain
// space, because people type the one they have on the keyboard.
std::size_t match_separator(std::string_view text, std::size_t pos, std::string_view separator) {
  // The result is the number of bytes matched, with 0 for no match, so an empty separator has to
  // be turned away here or it would seem to match everywhere.
  if (separator.empty()) return 0;
  if (text.substr(pos, separator.size()) == separator) return separator.size();
  if (separator == kNoBreakSpace && pos < text.size() && text[pos] == ' ') return 1;
  return 0;
}

constexpr std::size_t kGroupDigits = 3;

// The number grammar of the header; nullopt on a syntax error. The result
// may be infinite when the text is too large for a double.
std::optional<double> parse_number(std::string_view text, std::string_view decimal_separator,
                                   std::string_view group_separator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && is_white(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // The value is kept as a whole number times a power of ten: "1.250" becomes mantissa "1250" with
  // exponent -3. Leading zeros are not stored, so "0.05" becomes "5" with exponent -2.
  std::string mantissa;
  long exponent = 0;
  bool any_digit = false;
  bool in_fraction = false;
  bool dropped_nonzero = false;
  // Group separators only between whole groups: a first group of one to
  // three digits, then groups of exactly three. Anything else is a typing
  // slip that must not turn "1.5" into 15.
  bool grouped = false;
  // Counts the integer digits since the start or the last group separator, leading zeros included.
  std::size_t group_digits = 0;
  while (i < n) {
    const char c = text[i];
    if (is_digit(c)) {
      any_digit = true;
      if (!in_fraction) ++group_digits;
      if (mantissa.empty() && c == '0') {
        if (in_fraction) --exponent;
      } else if (mantissa.size() < kMaxParsedDigits) {
        mantissa.push_back(c);
        if (in_fraction) --exponent;
      } else {
        // Once the mantissa is full, a further integer digit still makes the number ten times
        // larger, so it raises the exponent; a further fraction digit changes no place value.
        if (!in_fraction) ++exponent;
        dropped_nonzero = dropped_nonzero || c != '0';
      }
      ++i;
      continue;
    }
    // After the decimal separator neither separator is matched again, so a second one ends the
    // loop and is rejected as leftover text.
    if (!in_fraction) {
      if (const std::size_t len = match_separator(text, i, decimal_separator); len > 0) {
        // The group before the decimal separator must be complete as well: in English "1,50.5"
        // fails here, while "1,500.5" passes.
        if (grouped && group_digits != kGroupDigits) return std::nullopt;
        in_fraction = true;
        i += len;
        continue;
      }
      // A group separator needs a digit before it, so ",500" is no number in English.
      if (any_digit) {
        if (const std::size_t len = match_separator(text, i, group_separator); len > 0) {
          const bool whole_group =
              grouped ? group_digits == kGroupDigits : group_digits >= 1 && group_digits <= kGroupDigits;
          if (!whole_group) return std::nullopt;
          grouped = true;
          group_digits = 0;
          i += len;
          continue;
        }
      }
    }
    break;
  }
  if (!any_digit) return std::nullopt;
  // The same check for text without a decimal part: "1," ends with an empty group and "1,50" with
  // a short one.
  if (!in_fraction && grouped && group_digits != kGroupDigits) return std::nullopt;

  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    // Without a digit after the "e", i stays on the letter and the end-of-text check below rejects
    // the text.
    if (j < n && is_digit(text[j])) {
      long written = 0;
      while (j < n && is_digit(text[j])) {
        written = std::min(written * 10 + (text[j] - '0'), kExponentCap);
        ++j;
      }
      exponent += exponent_negative ? -written : written;
      i = j;
    }
  }
  while (i < n && is_white(text[i])) ++i;
  if (i != n) return std::nullopt;

  const double zero = negative ? -0.0 : 0.0;
  // An empty mantissa means that every digit was zero. It must return before the order is
  // computed, and it keeps the sign, so "-0" gives -0.0.
  if (mantissa.empty()) return zero;
  if (dropped_nonzero) {
    // The extra digit stands one place below the last kept one, hence the lower exponent. It keeps
    // a value just above a rounding tie from being taken for the tie itself.
    mantissa.push_back('1');
    --exponent;
  }
  // The order is the position of the first digit: "1250" with exponent -3 has order 1, a value
  // from 1 up to but not including 10. Values clearly outside the range of a double are settled
  // here without conversion.
  const long order = static_cast<long>(mantissa.size()) + exponent;
  if (order > kOverflowOrder) return negative ? -HUGE_VAL : HUGE_VAL;
  if (order < kUnderflowOrder) return zero;

  // The text passed on, such as "1250e-3", has no separator and no sign; from_chars ignores the
  // locale and would not accept a leading plus.
  mantissa.push_back('e');
  mantissa += std::to_string(exponent);
  double value = 0.0;
  const auto result = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
  // This error code covers both ends of the range and leaves value unchanged, so the order tells
  // overflow from underflow.
  if (result.ec == std::errc::result_out_of_range) {
    value = order > 0 ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Builds the magnitude in the unsigned type and applies the sign at the end, so no step overflows
// a signed integer.
template <typename Int>
std::optional<Int> parse_integer(std::string_view text) {
  text = trim_white(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  using Unsigned = std::make_unsigned_t<Int>;
  // A negative number may be one larger in magnitude: for 32 bits the limit is 2147483648 instead
  // of 2147483647.
  const Unsigned limit = negative ? Unsigned(Unsigned(std::numeric_limits<Int>::max()) + 1u)
                                  : Unsigned(std::numeric_limits<Int>::max());
  Unsigned value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<Unsigned>(c - '0');
    // Tests before multiplying, because the product could wrap. With limit 2147483647 and value
    // 214748364, a digit of 7 passes, while 8 lowers the bound to 214748363 and is rejected.
    if (value > (limit - digit) / 10u) return std::nullopt;
    value = static_cast<Unsigned>(value * 10u + digit);
  }
  if (!negative) return static_cast<Int>(value);
  // The minimum has no positive counterpart in Int, so it cannot be reached by negating and is
  // returned directly.
  if (value == limit) return std::numeric_limits<Int>::min();
  return static_cast<Int>(-static_cast<Int>(value));
}

}  // namespace

std::optional<double> NumberFormat::parse_double(std::string_view text) const {
  if (const auto value = parse_number(text, decimal_separator_, group_separator_)) {
    // Infinity from the number grammar means the digits were too large, so it is refused; only the
    // special texts below yield a real infinity.
    if (std::isinf(*value)) return std::nullopt;
    return value;
  }
  const std::string_view trimmed = trim_white(text);
  if (trimmed == positive_infinity_) return std::numeric_limits<double>::infinity();
  if (trimmed == negative_infinity_) return -std::numeric_limits<double>::infinity();
  if (trimmed == not_a_number_) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

std::optional<float> NumberFormat::parse_float(std::string_view text) const {
  const auto value = parse_double(text);
  if (!value) return std::nullopt;
  const auto narrow = static_cast<float>(*value);
  // 1e39 fits a double but not a float and is refused here, whereas an infinity that was typed as
  // such passes through, and so does NaN.
  if (std::isinf(narrow) && !std::isinf(*value)) return std::nullopt;
  return narrow;
}

std::optional<std::int64_t> NumberFormat::parse_int64(std::string_view text) const {
  return parse_integer<std::int64_t>(text);
}

std::optional<std::int32_t> NumberFormat::parse_int32(std::string_view text) const {
  return parse_integer<std::int32_t>(text);
}

namespace {

std::mutex& current_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Empty until the first read or set. The reference may be used only while current_mutex() is held.
std::optional<NumberFormat>& current_slot() {
  static std::optional<NumberFormat> slot;
  return slot;
}

}  // namespace

NumberFormat current_number_format() {
  std::lock_guard lock(current_mutex());
  auto& slot = current_slot();
  // The environment is read at most once, and not at all if a format was set before the first
  // call. Later changes to the variables have no effect.
  if (!slot) slot = NumberFormat::from_environment();
  // The copy is made while the lock is held, so the caller's format stays the same when another
  // thread sets a new one.
  return *slot;
}

void set_current_number_format(NumberFormat format) {
  std::lock_guard lock(current_mutex());
  current_slot() = std::move(format);
}

}  // namespace qrm
