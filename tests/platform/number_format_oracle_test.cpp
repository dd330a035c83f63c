// The shipped formatter against the plain reference in number_format_oracle.h:
// every format, English, German and invariant separators, values chosen where
// digit work goes wrong (halves, carries, negative zero, the edges of the
// integer fast path, subnormals, the largest doubles) and a fixed-seed sweep
// over all magnitudes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/decimal_digits.h"
#include "platform/number_format.h"
#include "platform/number_format_oracle.h"

namespace qrm {
namespace {

const NumberFormat kFormats[] = {
    NumberFormat::from_locale_name("en_US.UTF-8"), NumberFormat::from_locale_name("de_DE.UTF-8"),
    NumberFormat::invariant(),
    NumberFormat::from_locale_name("fr_FR"),  // a two-byte decimal separator would show in the length
};

constexpr int kDecimals[] = {0, 1, 2, 3, 4, 6, 9, 14, 15, 17, 20, 99, 150, -1, -7};

// Values where a digit-by-digit formatter is most likely to differ.
std::vector<double> edge_doubles() {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kMinNormal = std::numeric_limits<double>::min();
  constexpr double kTrueMin = std::numeric_limits<double>::denorm_min();
  std::vector<double> v = {
      0.0,
      -0.0,
      0.5,
      -0.5,
      1.5,
      2.5,
      -2.5,
      0.125,
      -0.125,
      0.05,
      0.005,
      0.0005,
      0.45,
      0.55,
      2.675,
      1.005,
      0.1 + 0.2,
      2.4999999999999996,
      9.9996,
      999.5,
      9.5,
      99.95,
      0.95,
      0.995,
      9.99999999999999,
      9.999999999999999,
      99999999999999.95,
      999999999999999.0,
      1e15,
      1e16,
      1e17,
      1e20,
      1e21,
      1e22,
      1e23,
      123456789012345678.0,
      0.001,
      0.0001,
      1e-5,
      1.5e-5,
      1e-8,
      1e-9,
      1.23456789e-9,
      1e-20,
      1e-25,
      1e-100,
      1e-300,
      1e300,
      1e308,
      kMax,
      -kMax,
      kMinNormal,
      kTrueMin,
      -kTrueMin,
      kTrueMin * 3,
      4503599627370495.5,
      9007199254740993.0,
      9007199254740991.0,
      1234567.891,
      -3.14159,
      1000.0,
      25.012,
      12345678.5,
      0.30000000000000004,
      1.0 / 3.0,
      2.0 / 3.0,
      -2.0 / 3.0,
      // A product of an int32 value and a row scale, as the walk shows them.
      2147483647.0 * 0.1,
      -2147483648.0 * 0.001,
      0.1 * 3,
      0.001 * 7,
  };
  // Around every power of ten: the decimal exponent estimate is most often
  // one too small there.
  for (int e = -30; e <= 30; ++e) {
    const double p = std::pow(10.0, e);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));
    v.push_back(std::nextafter(p, 1e308));
    v.push_back(-p * 5.5);
  }
  return v;
}

std::vector<float> edge_floats() {
  constexpr float kMax = std::numeric_limits<float>::max();
  std::vector<float> v = {
      0.0f,    -0.0f,      0.1f,        25.0f,      25.001f,    25.5f,       0.5f,    2.5f,
      -2.5f,   9.9999995f, 9.999999f,   1e7f,       9999999.5f, 16777216.0f, 1.0e-7f, 1.5e-5f,
      1e-30f,  1e-38f,     1e-45f,      kMax,       -kMax,      8.6e9f,      9.99e9f, 0.001f,
      1000.0f, 0.125f,     1.0f / 3.0f, 123456.75f, -0.0625f,
  };
  for (int e = -40; e <= 38; ++e) {
    const auto p = static_cast<float>(std::pow(10.0, e));
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0f));
    v.push_back(std::nextafter(p, kMax));
  }
  return v;
}

// Fixed seed: a failure reproduces, and the sweep is the same on every run.
template <typename Real, typename Bits>
std::vector<Real> random_values(std::size_t count) {
  std::mt19937_64 random(20240515u);
  std::vector<Real> v;
  v.reserve(count);
  while (v.size() < count) {
    // Half random bit patterns (every magnitude), half decimal-looking
    // values with a trailing 5 (halves after rounding).
    Real value;
    if (v.size() % 2 == 0) {
      value = std::bit_cast<Real>(static_cast<Bits>(random()));
    } else {
      const auto mantissa = static_cast<double>(random() % 2000000u) + 0.5;
      const int exponent = static_cast<int>(random() % 24u) - 12;
      value = static_cast<Real>(mantissa * std::pow(10.0, exponent));
    }
    if (std::isfinite(value)) v.push_back(value);
  }
  return v;
}

void expect_same_as_oracle(const NumberFormat& f, double value) {
  for (const int decimals : kDecimals) {
    if (decimals < 0) continue;
    ASSERT_EQ(f.format_fixed(value, decimals), test::oracle::format_fixed(f, value, decimals))
        << std::hexfloat << value << " F" << decimals;
  }
  for (int significant = 1; significant <= 17; ++significant) {
    ASSERT_EQ(f.format_general(value, significant), test::oracle::format_general(f, value, significant))
        << std::hexfloat << value << " G" << significant;
  }
}

void expect_same_as_oracle(const NumberFormat& f, float value) {
  std::string text;
  std::string tag;
  for (const int decimals : kDecimals) {
    const std::string expected = decimals >= 0 ? test::oracle::format_fixed(f, value, decimals)
                                               : test::oracle::format_general(f, value);
    ASSERT_EQ(f.format_decimals(value, decimals), expected) << std::hexfloat << value << " " << decimals;
    f.format_label_to(text, tag, value, decimals);
    ASSERT_EQ(text, expected) << std::hexfloat << value << " " << decimals;
    ASSERT_EQ(tag, test::oracle::format_general(f, value)) << std::hexfloat << value;
  }
  ASSERT_EQ(f.format_general(value), test::oracle::format_general(f, value)) << std::hexfloat << value;
}

TEST(NumberFormatOracle, EdgeDoublesInEveryFormat) {
  for (const NumberFormat& f : kFormats) {
    for (const double v : edge_doubles()) {
      expect_same_as_oracle(f, v);
      expect_same_as_oracle(f, -v);
    }
  }
}

TEST(NumberFormatOracle, EdgeFloatsInEveryFormat) {
  for (const NumberFormat& f : kFormats) {
    for (const float v : edge_floats()) {
      expect_same_as_oracle(f, v);
      expect_same_as_oracle(f, -v);
    }
  }
}

TEST(NumberFormatOracle, RandomDoublesAndFloats) {
  const NumberFormat german = NumberFormat::from_locale_name("de_DE");
  for (const double v : random_values<double, std::uint64_t>(4000)) expect_same_as_oracle(german, v);
  for (const float v : random_values<float, std::uint32_t>(4000)) expect_same_as_oracle(german, v);
}

TEST(NumberFormatOracle, SpecialValuesUseTheFormatsTexts) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const NumberFormat& f : kFormats) {
    for (const double v : {kNan, -kNan, kInf, -kInf}) {
      for (const int decimals : kDecimals) {
        EXPECT_EQ(f.format_decimals(v, decimals), test::oracle::format_general(f, v, 15));
        std::string text = "old text";
        std::string tag = "old tag";
        f.format_label_to(text, tag, static_cast<float>(v), decimals);
        EXPECT_EQ(text, test::oracle::format_general(f, static_cast<float>(v)));
        EXPECT_EQ(tag, text);
      }
    }
  }
}

// The walk formats into the same strings tick after tick: every write must
// replace the old text, whatever was longer before.
TEST(NumberFormatOracle, WritingIntoAStringReplacesItsText) {
  const NumberFormat german = NumberFormat::from_locale_name("de_DE");
  std::string out = "a much longer text than any number below";
  german.format_fixed_to(out, 2.5, 0);
  EXPECT_EQ(out, "3");
  german.format_general_to(out, 1.5e-5);
  EXPECT_EQ(out, "1,5E-05");
  german.format_decimals_to(out, 25.001f, 3);
  EXPECT_EQ(out, "25,001");
  german.format_decimals_to(out, -0.0, -1);
  EXPECT_EQ(out, "0");
  std::string tag = out;
  german.format_label_to(out, tag, 0.1f, 2);
  EXPECT_EQ(out, "0,10");
  EXPECT_EQ(tag, "0,1");
}

TEST(DecimalDigits, RoundsTheExactValueHalvesAwayFromZero) {
  struct Case {
    double value;
    int significant;
    const char* digits;
    int scale;
  } cases[] = {
      {2.5, 1, "3", 1},
      {0.125, 2, "13", 0},
      {2.675, 3, "267", 1},  // 2.67499999...: the 15-digit half is the display formats' business
      {9.96, 2, "1", 2},
      {0.00015, 1, "1", -3},  // 0.000149999999999999986...
      {123456789.0, 5, "12346", 9},
      {1e23, 17, "99999999999999992", 23},
      {std::numeric_limits<double>::denorm_min(), 3, "494", -323},
      {std::numeric_limits<double>::max(), 4, "1798", 309},
  };
  for (const Case& c : cases) {
    const DecimalDigits d = decimal_digits(c.value, c.significant);
    EXPECT_EQ(d.view(), c.digits) << c.value;
    EXPECT_EQ(d.scale, c.scale) << c.value;
    EXPECT_FALSE(d.negative);
  }
  EXPECT_TRUE(decimal_digits(-0.0, 15).negative);
  EXPECT_EQ(decimal_digits(-0.0, 15).count, 0);
}

}  // namespace
}  // namespace qrm
