/*
 * Pins number formatting and parsing to written-out texts and values, with English, German and
 * invariant formats side by side. Formatting goes number to text in a fixed or a general form;
 * parsing goes back and answers with an optional that is empty for refused text. Two tests join
 * both directions, since a label is exported in the invariant format and shown again in the
 * user's. The formats used throughout are constants built before the tests run. The environment
 * test and the current-format test touch process-wide state.
 */
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace qrm {
namespace {

// Built from explicit names, not from the environment, so the tests that change LC_ALL or the
// current format don't disturb the expectations that use these.
const NumberFormat kEnglish = NumberFormat::from_locale_name("en_US.UTF-8");
const NumberFormat kGerman = NumberFormat::from_locale_name("de_DE.UTF-8");
const NumberFormat kInvariant = NumberFormat::invariant();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Case, "-" or "_", and a suffix after "." or "@" make no difference to the lookup. The region can
// overrule the language: es_ES has a decimal comma but es_MX a dot, and de_CH differs from de_DE.
// Empty and unknown names fall back to dot and comma. The French group separator is the no-break
// space, two bytes in UTF-8, which is why separators are compared as strings and not as single
// characters.
TEST(NumberFormatLocale, SeparatorsFromLocaleNames) {
  struct Case {
    const char* name;
    const char* decimal;
    const char* group;
  } cases[] = {
      {"en_US", ".", ","},      {"de_DE", ",", "."},       {"de_DE.UTF-8", ",", "."},
      {"de-AT", ",", "."},      {"de_CH.UTF-8", ".", "'"}, {"fr_FR@euro", ",", "\xC2\xA0"},
      {"C", ".", ","},          {"POSIX", ".", ","},       {"C.UTF-8", ".", ","},
      {"", ".", ","},           {"xx_YY", ".", ","},       {"DE_de", ",", "."},
      {"es_MX.utf8", ".", ","}, {"es_ES", ",", "."},
  };
  for (const Case& c : cases) {
    const NumberFormat f = NumberFormat::from_locale_name(c.name);
    EXPECT_EQ(f.decimal_separator(), c.decimal) << c.name;
    EXPECT_EQ(f.group_separator(), c.group) << c.name;
  }
}

// A variable that is set but empty counts as not set: in the second row LC_ALL is "" and
// LC_NUMERIC decides, giving the comma. In the third row LC_NUMERIC beats a German LANG, so the
// dot wins. With none of them set the result is the dot.
TEST(NumberFormatLocale, EnvironmentOrderIsLcAllThenLcNumericThenLang) {
  struct Case {
    const char* lc_all;
    const char* lc_numeric;
    const char* lang;
    const char* decimal;
  } cases[] = {
      {"de_DE", "en_US", "en_US", ","}, {"", "de_DE", "en_US", ","},
      {nullptr, "en_US", "de_DE", "."}, {nullptr, nullptr, "de_DE.UTF-8", ","},
      {nullptr, nullptr, nullptr, "."},
  };
  // A null value removes the variable, while "" leaves it present and empty; the table needs both
  // states.
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      // The 1 asks for overwriting. Without it a value left by the previous row would stay in
      // force.
      setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    set("LC_ALL", c.lc_all);
    set("LC_NUMERIC", c.lc_numeric);
    set("LANG", c.lang);
    EXPECT_EQ(NumberFormat::from_environment().decimal_separator(), c.decimal)
        << (c.lc_all ? c.lc_all : "-") << "/" << (c.lc_numeric ? c.lc_numeric : "-") << "/"
        << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_NUMERIC");
  unsetenv("LANG");
}

// The format is shared by the whole process, so the one found at the start is put back at the end
// for tests that run later.
TEST(NumberFormatLocale, CurrentFormatIsProcessWideAndSettable) {
  const NumberFormat before = current_number_format();
  set_current_number_format(kGerman);
  EXPECT_EQ(current_number_format(), kGerman);
  set_current_number_format(kEnglish);
  EXPECT_EQ(current_number_format(), kEnglish);
  set_current_number_format(before);
}

// One value with its text in both languages. The table of halves leaves the German text empty, and
// its loop compares the English one alone.
struct FixedCase {
  double value;
  int decimals;
  const char* english;
  const char* german;
};

// The German text differs from the English in the decimal separator and nothing else. Rounding can
// lengthen the integer part: 9.9996 with three decimals carries through every nine to 10.000, and
// 999.5 with none becomes 1000.
TEST(NumberFormatFixed, EnglishAndGerman) {
  const FixedCase cases[] = {
      {0.0, 0, "0", "0"},
      {0.0, 3, "0.000", "0,000"},
      {25.012, 3, "25.012", "25,012"},
      {25.012, 1, "25.0", "25,0"},
      {1500.0, 2, "1500.00", "1500,00"},  // never group separators
      {1234567.891, 2, "1234567.89", "1234567,89"},
      {-3.14159, 2, "-3.14", "-3,14"},
      {0.001, 2, "0.00", "0,00"},
      {0.005, 2, "0.01", "0,01"},
      {1000.0, 3, "1000.000", "1000,000"},  // reciprocal of a 1 ms time base
      {9.9996, 3, "10.000", "10,000"},
      {999.5, 0, "1000", "1000"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(kEnglish.format_fixed(c.value, c.decimals), c.english) << c.value;
    EXPECT_EQ(kGerman.format_fixed(c.value, c.decimals), c.german) << c.value;
  }
}

// Rounding takes two steps: first to 15 significant digits, then to the wanted decimals, halves
// away from zero. 2.675 is stored slightly below the half; 15 digits make it 2.67500000000000 and
// the second step gives 2.68, where rounding the stored value directly would give 2.67. Places
// beyond the 15 digits are filled with zeros, so 0.1 + 0.2 with 17 decimals doesn't show its
// binary tail.
TEST(NumberFormatFixed, HalvesGoAwayFromZeroOnTheFifteenDigitValue) {
  const FixedCase cases[] = {
      {0.5, 0, "1", ""},
      {1.5, 0, "2", ""},
      {2.5, 0, "3", ""},
      {-2.5, 0, "-3", ""},
      {0.125, 2, "0.13", ""},
      {-0.125, 2, "-0.13", ""},
      // Binary 2.67499999999999982..., 1.00499999999999989...: the 15-digit
      // value is the decimal the user typed, and that half rounds up.
      {2.675, 2, "2.68", ""},
      {1.005, 2, "1.01", ""},
      {0.1 + 0.2, 17, "0.30000000000000000", ""},
      {2.4999999999999996, 0, "3", ""},  // 15 digits: 2.50000000000000
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(kEnglish.format_fixed(c.value, c.decimals), c.english) << c.value;
  }
}

// The sign has to be decided after rounding, from the digits that are left. -0.001 with two
// decimals has none but zeros, so it shows as 0.00 although the input is below zero.
TEST(NumberFormatFixed, ZeroResultsCarryNoSign) {
  EXPECT_EQ(kEnglish.format_fixed(-0.0, 0), "0");
  EXPECT_EQ(kEnglish.format_fixed(-0.0, 2), "0.00");
  EXPECT_EQ(kEnglish.format_fixed(-0.001, 2), "0.00");
  EXPECT_EQ(kEnglish.format_fixed(-0.4, 0), "0");
  EXPECT_EQ(kEnglish.format_general(-0.0), "0");
}

// Digits after the fifteenth become zeros: 123456789012345678 rounds to 123456789012346 followed
// by 000. The largest double needs 309 integer digits, so an output buffer must not assume a short
// number. The smallest subnormal simply rounds to zero.
TEST(NumberFormatFixed, LargeValuesKeepFifteenDigits) {
  EXPECT_EQ(kEnglish.format_fixed(1e20, 0), "100000000000000000000");
  EXPECT_EQ(kEnglish.format_fixed(123456789012345678.0, 0), "123456789012346000");
  EXPECT_EQ(kEnglish.format_fixed(1.7976931348623157e308, 0).size(), 309u);
  EXPECT_EQ(kEnglish.format_fixed(5e-324, 3), "0.000");
  EXPECT_EQ(kEnglish.format_fixed(0.1, 20), "0.10000000000000000000");
}

// Floats are cut to seven digits before the decimals apply, which hides the error of 0.1f even
// with ten decimals. 16777217 has no float of its own and is stored as 16777216; seven digits give
// 1677722, and the eighth place is filled with a zero.
TEST(NumberFormatFixed, FloatsUseSevenDigits) {
  EXPECT_EQ(kEnglish.format_fixed(0.1f, 10), "0.1000000000");
  EXPECT_EQ(kGerman.format_fixed(25.012f, 3), "25,012");
  EXPECT_EQ(kEnglish.format_fixed(16777217.0f, 0), "16777220");
  EXPECT_EQ(kEnglish.format_fixed(-0.0f, 1), "0.0");
}

// The general form drops trailing zeros and changes to an exponent when the integer part needs
// more digits than the precision, or when the value is below 0.0001. 999999999999999 has 15 digits
// and stays plain, while 1e15 needs 16 and becomes 1E+15. That choice follows rounding:
// 9999999999999999 rounds up to 1E+16. The exponent has a sign and at least two digits. For floats
// the limit is seven digits, so 16777216 gets an exponent and 1234567 doesn't.
TEST(NumberFormatGeneral, DoublesAndFloats) {
  struct Case {
    double value;
    const char* english;
    const char* german;
  } doubles[] = {
      {0.0, "0", "0"},
      {1.5, "1.5", "1,5"},
      {25.1, "25.1", "25,1"},
      {-25.1, "-25.1", "-25,1"},
      {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
      {0.1 + 0.2, "0.3", "0,3"},
      {100.0, "100", "100"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {999999999999999.0, "999999999999999", "999999999999999"},
      {1e15, "1E+15", "1E+15"},
      {9999999999999999.0, "1E+16", "1E+16"},
      {1.5e20, "1.5E+20", "1,5E+20"},
      {0.0001, "0.0001", "0,0001"},
      {0.00012345, "0.00012345", "0,00012345"},
      {0.00001, "1E-05", "1E-05"},
      {-1.5e-7, "-1.5E-07", "-1,5E-07"},
      {1.7976931348623157e308, "1.79769313486232E+308", "1,79769313486232E+308"},
      {5e-324, "4.94065645841247E-324", "4,94065645841247E-324"},
  };
  for (const auto& c : doubles) {
    EXPECT_EQ(kEnglish.format_general(c.value), c.english) << c.value;
    EXPECT_EQ(kGerman.format_general(c.value), c.german) << c.value;
  }
  struct FloatCase {
    float value;
    const char* english;
  } floats[] = {
      {0.1f, "0.1"},
      {25.012f, "25.012"},
      {1.0f / 3.0f, "0.3333333"},
      {16777216.0f, "1.677722E+07"},
      {1234567.0f, "1234567"},
      {1e-5f, "1E-05"},
      {-2.5f, "-2.5"},
  };
  for (const auto& c : floats) {
    EXPECT_EQ(kEnglish.format_general(c.value), c.english) << c.value;
  }
  // Asking for 17 digits goes past the usual 15 and brings out the stored value of 0.1, which lies
  // slightly above one tenth.
  EXPECT_EQ(kEnglish.format_general(0.1, 17), "0.10000000000000001");
  // Exact halves at the sixteenth digit also go away from zero.
  EXPECT_EQ(kEnglish.format_general(123456789012344.5), "123456789012345");
  EXPECT_EQ(kEnglish.format_general(-123456789012344.5), "-123456789012345");
  // The sixteenth digit is the 5, so 15 digits give 100000000000001. The general form writes that
  // with an exponent; the fixed form on the next line puts a zero in the lost place and ends in
  // 10.
  EXPECT_EQ(kEnglish.format_general(1000000000000005.0), "1.00000000000001E+15");
  EXPECT_EQ(kEnglish.format_fixed(1000000000000005.0, 0), "1000000000000010");
  // With three digits asked for, a four-digit integer part no longer fits, so the exponent form
  // sets in already at 1234.
  EXPECT_EQ(kEnglish.format_general(1234.5678, 3), "1.23E+03");
}

// A negative count of decimals selects the general form; zero is a real count and selects the
// fixed form. That is why 0.5 shows as "0,5" with -1 but rounds to "1" with 0.
TEST(NumberFormatGeneral, RowDecimalsChooseTheFormat) {
  EXPECT_EQ(kGerman.format_decimals(1.0, -1), "1");
  EXPECT_EQ(kGerman.format_decimals(1.0, 2), "1,00");
  EXPECT_EQ(kGerman.format_decimals(0.5f, -1), "0,5");
  EXPECT_EQ(kGerman.format_decimals(0.5f, 0), "1");
}

// The decimals have no effect on these texts. The bytes E2 88 9E are the infinity sign in UTF-8,
// used by the English and German formats, while the invariant format spells the word out.
TEST(NumberFormatSpecial, InfinityAndNotANumberTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kEnglish.format_fixed(kInf, 3), "\xE2\x88\x9E");
  EXPECT_EQ(kGerman.format_fixed(-kInf, 3), "-\xE2\x88\x9E");
  EXPECT_EQ(kGerman.format_general(kInf), "\xE2\x88\x9E");
  EXPECT_EQ(kEnglish.format_general(std::numeric_limits<float>::infinity()), "\xE2\x88\x9E");
  EXPECT_EQ(kEnglish.format_fixed(nan, 2), "NaN");
  EXPECT_EQ(kInvariant.format_general(kInf), "Infinity");
  EXPECT_EQ(kInvariant.format_general(-kInf), "-Infinity");

  // A label showing infinity survives an export and an import.
  const auto shown = kGerman.parse_double(kGerman.format_fixed(kInf, 3));
  ASSERT_TRUE(shown);
  const std::string stored = kInvariant.format_general(*shown);
  const auto loaded = kInvariant.parse_double(stored);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(kEnglish.format_general(*loaded), "\xE2\x88\x9E");
  // NaN is unequal to itself, so isnan is needed where the other checks compare values. Blanks
  // around the text are accepted.
  EXPECT_TRUE(std::isnan(*kEnglish.parse_double(" NaN ")));
  // Infinity is read in the format's own spelling and refused in the other one, so stored text
  // must be read with the format that wrote it.
  EXPECT_FALSE(kEnglish.parse_double("Infinity"));
  EXPECT_FALSE(kInvariant.parse_double("\xE2\x88\x9E"));
}

// An empty optional means the text must be refused, which the comparison keeps apart from a parsed
// 0.0.
struct ParseCase {
  const char* text;
  std::optional<double> english;
  std::optional<double> german;
};

// A group separator counts when exactly three digits follow it and one to three digits lead. So
// "1.500" is 1500 in German, but "1.5", "1.234.56" and "1234.567" are refused instead of guessed
// at. Digits may be missing on one side of the decimal separator, not on both. Too large a value
// is refused, while one too small to represent becomes 0.
TEST(NumberFormatParse, DoublesInEnglishAndGerman) {
  const std::optional<double> no;
  const ParseCase cases[] = {
      {"1.5", 1.5, no},  // a dot groups only three digits in German
      {"1,5", no, 1.5},
      {"1,500", 1500.0, 1.5},
      {"1.500", 1.5, 1500.0},
      {"1,234,567.5", 1234567.5, no},
      {"1.234.567,5", no, 1234567.5},
      {"1,,5", no, no},
      {"15.00", 15.0, no},
      {"1.2345", 1.2345, no},
      {"1234.567", 1234.567, no},
      {"12.345.678", no, 12345678.0},
      {"1.234.56", no, no},
      {"1.000e3", 1000.0, 1e6},
      {"0.500", 0.5, 500.0},
      {"1,", no, 1.0},
      {",5", no, 0.5},
      {".5", 0.5, no},
      {"5.", 5.0, no},
      {"  -2.5e3\t", -2500.0, no},
      {"+7", 7.0, 7.0},
      {"1E+05", 1e5, 1e5},
      {"1e-5", 1e-5, 1e-5},
      {"0", 0.0, 0.0},
      {"000123", 123.0, 123.0},
      {"1e", no, no},
      {"1e+", no, no},
      {"", no, no},
      {"   ", no, no},
      {".", no, no},
      {"-", no, no},
      {"- 5", no, no},
      {"5-", no, no},
      {"--5", no, no},
      {"1.5.5", no, no},
      {"12abc", no, no},
      {"0x10", no, no},
      {"1 000", no, no},
      {"NA", no, no},
      {"?", no, no},
      {"Typ Err", no, no},
      {"1e400", no, no},
      {"-1e400", no, no},
      {"1e-400", 0.0, 0.0},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(kEnglish.parse_double(c.text), c.english) << c.text;
    EXPECT_EQ(kGerman.parse_double(c.text), c.german) << c.text;
  }
}

// The comma is refused here, unlike in the format for the locale name "C", which has it as group
// separator. "1,500" therefore can't silently turn into 1500 or 1.5.
TEST(NumberFormatParse, InvariantHasNoGroupSeparator) {
  EXPECT_EQ(kInvariant.parse_double("25.012"), 25.012);
  EXPECT_EQ(kInvariant.parse_double("-1.5E-07"), -1.5e-7);
  EXPECT_FALSE(kInvariant.parse_double("1,500"));
  EXPECT_FALSE(kInvariant.parse_double("1,5"));
}

TEST(NumberFormatParse, NoBreakSpaceGroupAlsoTakesASpace) {
  const NumberFormat french = NumberFormat::from_locale_name("fr_FR");
  // The literal is split because a hex escape takes every hex digit that follows; joined up, the
  // 234 would become part of the escape.
  EXPECT_EQ(french.parse_double("1\xC2\xA0"
                                "234,5"),
            1234.5);
  EXPECT_EQ(french.parse_double("1 234,5"), 1234.5);
  EXPECT_FALSE(french.parse_double("1.5"));
}

TEST(NumberFormatParse, LongInputsRoundCorrectly) {
  // 0.1 with a thousand zeros and a final 1 is still the double nearest 0.1.
  std::string text = "0.1" + std::string(1000, '0') + "1";
  EXPECT_EQ(kEnglish.parse_double(text), 0.1);
  std::string huge = "1" + std::string(400, '0');
  EXPECT_FALSE(kEnglish.parse_double(huge));
  // This exponent doesn't fit a 64-bit integer. Reading it must not wrap around: the positive one
  // is refused as too large and the negative one below gives 0.
  EXPECT_FALSE(kEnglish.parse_double("1e99999999999999999999"));
  EXPECT_EQ(kEnglish.parse_double("1e-99999999999999999999"), 0.0);
  // Exactly halfway between two doubles, decided by a digit far behind.
  EXPECT_EQ(kEnglish.parse_double("9007199254740993"), 9007199254740992.0);
  // 9007199254740993 lies midway between two doubles, and the tie goes to the even one,
  // 9007199254740992. The 1 after 900 zeros lifts the value above the midpoint, so the upper
  // neighbour is right. A parser that drops far digits would miss it.
  EXPECT_EQ(kEnglish.parse_double("9007199254740993" + std::string(".") + std::string(900, '0') + "1"),
            9007199254740994.0);
}

// 3.5e38 is an ordinary double but beyond the largest float, so the range has to be checked for
// single precision. A written infinity sign is not an overflow and is accepted.
TEST(NumberFormatParse, FloatsRejectOverflowAndRoundToSinglePrecision) {
  EXPECT_EQ(kGerman.parse_float("0,1"), 0.1f);
  EXPECT_EQ(kEnglish.parse_float("3.4028235e38"), std::numeric_limits<float>::max());
  EXPECT_FALSE(kEnglish.parse_float("3.5e38"));
  EXPECT_FALSE(kEnglish.parse_float("-1e39"));
  EXPECT_EQ(kEnglish.parse_float("1e-50"), 0.0f);
  EXPECT_EQ(kEnglish.parse_float("\xE2\x88\x9E"), std::numeric_limits<float>::infinity());
}

// Blanks around the number and one sign are allowed, separators and exponents are not. INT64_MIN
// is in the table because its magnitude is one more than INT64_MAX, so it can't be read as a
// positive int64 and then negated.
TEST(NumberFormatParse, IntegersTakeDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"123", 123},
      {"  -42 ", -42},
      {"+0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1,000", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12 3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kGerman.parse_int64(c.text), c.value) << c.text;
  }
  EXPECT_EQ(kEnglish.parse_int32("2147483647"), INT32_MAX);
  EXPECT_EQ(kEnglish.parse_int32("-2147483648"), INT32_MIN);
  // One above INT32_MAX would fit an int64, so the 32-bit reader needs its own range check rather
  // than a plain narrowing.
  EXPECT_FALSE(kEnglish.parse_int32("2147483648"));
}

// Fifteen digits don't always give back the same double, 1/7 being an example, so the test asks
// for the same text again and for a value within a relative 1e-14. Rounding to 15 digits moves a
// value by at most 5e-15 of itself, which leaves room for the parse.
TEST(NumberFormatRoundTrip, GeneralFormatReadsBackInEveryFormat) {
  // Export writes labels in the invariant format; import shows them again.
  const double values[] = {25.012, -0.000123, 1e15, 123456.789, 1.0 / 7.0, 5e-300};
  for (const double v : values) {
    for (const NumberFormat* f : {&kEnglish, &kGerman, &kInvariant}) {
      const std::string text = f->format_general(v);
      const auto back = f->parse_double(text);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(f->format_general(*back), text);
      EXPECT_NEAR(*back, v, std::fabs(v) * 1e-14) << text;
    }
  }
}

}  // namespace
}  // namespace qrm
