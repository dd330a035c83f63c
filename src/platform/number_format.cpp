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

namespace qrm {

namespace {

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
constexpr long kExponentCap = 100000;

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_white(std::string_view s) {
  while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
  return s;
}

// A number as significant decimal digits: value = 0.d1d2d3... x 10^scale.
// No leading or trailing zeros; no digits at all means zero.
struct Digits {
  bool negative = false;
  std::string digits;
  int scale = 0;
};

void strip_trailing_zeros(Digits& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.scale = 0;
}

// The exact decimal value of a finite double. A double m * 2^e (m odd) with
// e < 0 has exactly -e decimals, so asking for that many loses nothing.
Digits exact_digits(double value) {
  Digits d;
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0.0) return d;
  int binary_exponent = 0;
  const double fraction = std::frexp(value, &binary_exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int exponent = binary_exponent - 53 + std::countr_zero(mantissa);
  const int decimals = exponent < 0 ? -exponent : 0;

  char buffer[1200];  // 1074 decimals of the smallest subnormal, or 309 digits
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

  const std::size_t point = std::min(text.find('.'), text.size());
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
    d.digits.push_back(c);
    if (i < point) ++integer_digits;
  }
  d.scale = integer_digits > 0 ? integer_digits : -leading_fraction_zeros;
  strip_trailing_zeros(d);
  return d;
}

// Keeps the first `keep` digits, halves away from zero (the digits are exact,
// so a '5' followed by nothing is a true half).
void round_at(Digits& d, int keep) {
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

// The value rounded to `significant` digits. Labels are formatted on every
// service cycle, so the common case works from 17 correctly rounded digits;
// only a tail of exactly 5000... there could be a rounded-up 4999..., and
// then the exact digits decide.
Digits reduced_digits(double value, int significant) {
  constexpr int kQuickDigits = 17;
  if (significant < kQuickDigits - 1 && value != 0.0) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, kQuickDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // d.dddddddddddddddde[+-]XX
    Digits d;
    d.negative = std::signbit(value);
    d.digits.reserve(kQuickDigits + 1);
    d.digits.push_back(text[0]);
    d.digits.append(text.substr(2, kQuickDigits - 1));
    int exponent = 0;
    std::from_chars(text.data() + kQuickDigits + 3, text.data() + text.size(), exponent);
    d.scale = (text[kQuickDigits + 2] == '-' ? -exponent : exponent) + 1;
    const std::string_view tail = std::string_view(d.digits).substr(significant);
    if (tail.front() != '5' || tail.find_first_not_of('0', 1) != std::string_view::npos) {
      round_at(d, significant);
      return d;
    }
  }
  Digits d = exact_digits(value);
  round_at(d, significant);
  return d;
}

char digit_at(const Digits& d, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < d.digits.size()
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

void append_integer_part(const Digits& d, std::string& out) {
  if (d.scale <= 0) {
    out.push_back('0');
    return;
  }
  for (int i = 0; i < d.scale; ++i) out.push_back(digit_at(d, i));
}

}  // namespace

NumberFormat::NumberFormat() : NumberFormat(".", ",") {}

NumberFormat::NumberFormat(std::string decimal_separator, std::string group_separator)
    : decimal_separator_(std::move(decimal_separator)),
      group_separator_(std::move(group_separator)),
      positive_infinity_(kRegionalInfinity),
      negative_infinity_(kRegionalNegativeInfinity),
      not_a_number_(kNotANumber) {}

NumberFormat NumberFormat::from_locale_name(std::string_view name) {
  // language[_territory][.codeset][@modifier]; "-" is accepted for "_".
  name = name.substr(0, std::min(name.find('@'), name.size()));
  name = name.substr(0, std::min(name.find('.'), name.size()));
  const std::size_t split = std::min(name.find_first_of("_-"), name.size());
  std::string language(name.substr(0, split));
  std::string territory(split < name.size() ? name.substr(split + 1) : std::string_view{});
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const LocaleSeparators* found = nullptr;
  for (const LocaleSeparators& entry : kLocaleTable) {
    if (entry.language != language) continue;
    if (entry.territory == territory) {
      found = &entry;
      break;
    }
    if (entry.territory.empty() && found == nullptr) found = &entry;
  }
  if (found == nullptr) return NumberFormat();
  return NumberFormat(std::string(found->decimal), std::string(found->group));
}

NumberFormat NumberFormat::from_environment() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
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

std::string NumberFormat::format_decimals(double value, int decimals) const {
  return decimals >= 0 ? format_fixed(value, decimals) : format_general(value);
}

std::string NumberFormat::format_decimals(float value, int decimals) const {
  return decimals >= 0 ? format_fixed(value, decimals) : format_general(value);
}

namespace {

std::string fixed_from_digits(Digits d, int decimals, const std::string& decimal_separator) {
  decimals = std::clamp(decimals, 0, NumberFormat::kMaxDecimals);
  round_at(d, d.scale + decimals);
  std::string out;
  if (d.negative && !d.digits.empty()) out.push_back('-');
  append_integer_part(d, out);
  if (decimals > 0) {
    out += decimal_separator;
    for (int i = 0; i < decimals; ++i) out.push_back(digit_at(d, d.scale + i));
  }
  return out;
}

std::string general_from_digits(const Digits& d, int significant, const std::string& decimal_separator) {
  if (d.digits.empty()) return "0";
  std::string out;
  if (d.negative) out.push_back('-');
  const int exponent = d.scale - 1;
  const int count = static_cast<int>(d.digits.size());
  if (exponent > -5 && exponent < significant) {
    append_integer_part(d, out);
    if (count > d.scale) {
      out += decimal_separator;
      // Digit k is worth 10^(scale-1-k): the decimals are k = scale onwards.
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

}  // namespace

std::string NumberFormat::format_fixed(double value, int decimals) const {
  if (std::isnan(value)) return not_a_number_;
  if (std::isinf(value)) return value > 0 ? positive_infinity_ : negative_infinity_;
  return fixed_from_digits(reduced_digits(value, kDoubleDigits), decimals, decimal_separator_);
}

std::string NumberFormat::format_fixed(float value, int decimals) const {
  if (std::isnan(value)) return not_a_number_;
  if (std::isinf(value)) return value > 0 ? positive_infinity_ : negative_infinity_;
  return fixed_from_digits(reduced_digits(static_cast<double>(value), kFloatDigits), decimals,
                           decimal_separator_);
}

std::string NumberFormat::format_general(double value) const { return format_general(value, kDoubleDigits); }

std::string NumberFormat::format_general(double value, int significant) const {
  if (std::isnan(value)) return not_a_number_;
  if (std::isinf(value)) return value > 0 ? positive_infinity_ : negative_infinity_;
  significant = std::clamp(significant, 1, 17);
  // Like the fixed format, fewer digits are taken from the 15-digit value.
  Digits d = reduced_digits(value, std::max(significant, kDoubleDigits));
  round_at(d, significant);
  return general_from_digits(d, significant, decimal_separator_);
}

std::string NumberFormat::format_general(float value) const {
  if (std::isnan(value)) return not_a_number_;
  if (std::isinf(value)) return value > 0 ? positive_infinity_ : negative_infinity_;
  return general_from_digits(reduced_digits(static_cast<double>(value), kFloatDigits), kFloatDigits,
                             decimal_separator_);
}

namespace {

// Matches `separator` at text[pos]; a no-break space also takes a plain
// space, because people type the one they have on the keyboard.
std::size_t match_separator(std::string_view text, std::size_t pos, std::string_view separator) {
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

  std::string mantissa;
  long exponent = 0;
  bool any_digit = false;
  bool in_fraction = false;
  bool dropped_nonzero = false;
  // Group separators only between whole groups: a first group of one to
  // three digits, then groups of exactly three. Anything else is a typing
  // slip that must not turn "1.5" into 15.
  bool grouped = false;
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
        if (!in_fraction) ++exponent;
        dropped_nonzero = dropped_nonzero || c != '0';
      }
      ++i;
      continue;
    }
    if (!in_fraction) {
      if (const std::size_t len = match_separator(text, i, decimal_separator); len > 0) {
        if (grouped && group_digits != kGroupDigits) return std::nullopt;
        in_fraction = true;
        i += len;
        continue;
      }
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
  if (!in_fraction && grouped && group_digits != kGroupDigits) return std::nullopt;

  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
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
  if (mantissa.empty()) return zero;
  if (dropped_nonzero) {
    mantissa.push_back('1');
    --exponent;
  }
  const long order = static_cast<long>(mantissa.size()) + exponent;
  if (order > kOverflowOrder) return negative ? -HUGE_VAL : HUGE_VAL;
  if (order < kUnderflowOrder) return zero;

  mantissa.push_back('e');
  mantissa += std::to_string(exponent);
  double value = 0.0;
  const auto result = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = order > 0 ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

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
  const Unsigned limit = negative ? Unsigned(Unsigned(std::numeric_limits<Int>::max()) + 1u)
                                  : Unsigned(std::numeric_limits<Int>::max());
  Unsigned value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<Unsigned>(c - '0');
    if (value > (limit - digit) / 10u) return std::nullopt;
    value = static_cast<Unsigned>(value * 10u + digit);
  }
  if (!negative) return static_cast<Int>(value);
  if (value == limit) return std::numeric_limits<Int>::min();
  return static_cast<Int>(-static_cast<Int>(value));
}

}  // namespace

std::optional<double> NumberFormat::parse_double(std::string_view text) const {
  if (const auto value = parse_number(text, decimal_separator_, group_separator_)) {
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

std::optional<NumberFormat>& current_slot() {
  static std::optional<NumberFormat> slot;
  return slot;
}

}  // namespace

NumberFormat current_number_format() {
  std::lock_guard lock(current_mutex());
  auto& slot = current_slot();
  if (!slot) slot = NumberFormat::from_environment();
  return *slot;
}

void set_current_number_format(NumberFormat format) {
  std::lock_guard lock(current_mutex());
  current_slot() = std::move(format);
}

}  // namespace qrm
