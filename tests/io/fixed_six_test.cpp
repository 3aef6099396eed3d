#include "io/fixed_six.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace duowalk {
namespace {

// The C library's own "%lf" text is the oracle.
std::string printf_text(double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%lf", v);
  return buf;
}

// Checks one value: either the same text as printf, or declined (0).
::testing::AssertionResult same_as_printf(double v) {
  char out[16 + 1];
  const int len = fixed_six_text(v, out);
  if (len == 0) return ::testing::AssertionFailure() << "declined " << printf_text(v);
  const std::string got(out, static_cast<std::size_t>(len));
  if (got != printf_text(v))
    return ::testing::AssertionFailure()
           << "value " << std::hexfloat << v << ": got " << got << ", printf " << printf_text(v);
  return ::testing::AssertionSuccess();
}

TEST(FixedSix, MatchesPrintfOnProbabilitiesOfEveryScale) {
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> exponent(-12.0, 9.0);
  for (int k = 0; k < 400000; ++k) {
    const double v = k % 2 == 0 ? unit(gen) : std::pow(10.0, exponent(gen));
    if (!(v < 1e9)) continue;
    ASSERT_TRUE(same_as_printf(v));
  }
}

// Where the rounding decides: values that are exact ties in binary
// (m / 2^7 times a power of five lands on a half of the sixth decimal), and
// the neighbours of every half-unit of the sixth decimal, where the exact
// binary value, not the product rounded to a double, must decide.
TEST(FixedSix, MatchesPrintfAtTiesAndAroundHalfUnits) {
  for (int m = 1; m < 4096; m += 2) ASSERT_TRUE(same_as_printf(m / 128.0));
  for (int m = 1; m < 4096; m += 2) ASSERT_TRUE(same_as_printf(m / 1024.0));
  for (long k = 0; k < 200000; k += 7) {
    const double half = (static_cast<double>(k) + 0.5) / 1e6;
    double v = half;
    for (int s = 0; s < 4; ++s) v = std::nextafter(v, 0.0);
    for (int s = 0; s < 9; ++s, v = std::nextafter(v, 1.0)) ASSERT_TRUE(same_as_printf(v));
  }
  for (double big : {999999998.9999995, 123456789.0000005, 4503599.6270495}) {
    double v = std::nextafter(big, 0.0);
    for (int s = 0; s < 3; ++s, v = std::nextafter(v, 1e10)) ASSERT_TRUE(same_as_printf(v));
  }
}

TEST(FixedSix, SmallestAndPlainValues) {
  const double cases[] = {0.0,         std::numeric_limits<double>::denorm_min(),
                          1e-300,      4.9e-7,
                          5e-7,        5.0000000000000001e-7,
                          1.0,         0.5,
                          0.999999,    0.9999995,
                          1.0 - 1e-17, 1e8,
                          999999999.0};
  for (double v : cases) EXPECT_TRUE(same_as_printf(v));
}

// What the node files leave to printf: signs, infinities, NaN and very large
// values are declined and nothing is written.
TEST(FixedSix, DeclinesWhatItDoesNotFormat) {
  const double cases[] = {-0.0,
                          -1e-9,
                          -1.0,
                          1e9,
                          1e300,
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double v : cases) {
    char out[17];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(fixed_six_text(v, out), 0) << printf_text(v);
    EXPECT_EQ(out[0], '#');
  }
}

}  // namespace
}  // namespace duowalk
