#include "observables/probability_log.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace duowalk {
namespace {

// Distance in units in the last place between two finite doubles of one sign.
std::int64_t ulps_apart(double a, double b) {
  std::int64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x > y ? x - y : y - x;
}

// Probabilities as a walk makes them: from the largest down to the tiny
// tails, around 1 and the powers of two, where the reduction changes k.
std::vector<double> probabilities() {
  std::vector<double> v = {1.0,
                           0.5,
                           0.25,
                           2.0,
                           1.0 - DBL_EPSILON,
                           1.0 + DBL_EPSILON,
                           std::sqrt(0.5),
                           std::nextafter(std::sqrt(0.5), 1.0),
                           std::sqrt(2.0),
                           DBL_MIN,
                           DBL_MAX,
                           1e-300,
                           3e-17,
                           0.1,
                           0.7,
                           0.999999};
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> exponent(-700.0, 1.0), near_one(0.99, 1.01);
  for (int k = 0; k < 200000; ++k) v.push_back(std::exp(exponent(gen)));
  for (int k = 0; k < 200000; ++k) v.push_back(near_one(gen));
  return v;
}

TEST(ProbabilityLog, IsTheLogarithmToOneUnitInTheLastPlace) {
  std::int64_t worst = 0;
  for (double x : probabilities()) {
    const double got = probability_log(x), want = std::log(x);
    if (want == 0.0) {
      EXPECT_EQ(got, 0.0) << x;
      continue;
    }
    worst = std::max(worst, ulps_apart(got, want));
  }
  EXPECT_LE(worst, 1);
}

TEST(ProbabilityLog, ArgumentsOutsideTheNormalNumbersAreTheLibrarys) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {0.0, -0.0, 4.9e-324, 1e-310, DBL_MIN / 2, inf, -1.0})
    EXPECT_TRUE(std::isnan(std::log(x)) ? std::isnan(probability_log(x))
                                        : probability_log(x) == std::log(x))
        << x;
}

// The form on four lanes gives each lane the scalar form's bits.
TEST(ProbabilityLog, FourLanesGiveTheScalarBits) {
  typedef double d4 __attribute__((vector_size(32)));
  typedef std::uint64_t u4 __attribute__((vector_size(32)));
  const std::vector<double> v = probabilities();
  for (std::size_t k = 0; k + 4 <= v.size(); k += 4) {
    d4 x;
    std::memcpy(&x, &v[k], sizeof x);
    d4 lanes;
    log_of_normal<d4, u4>(x, lanes);
    for (int l = 0; l < 4; ++l) {
      double one;
      log_of_normal<double, std::uint64_t>(v[k + l], one);
      const double lane = lanes[l];
      ASSERT_EQ(std::memcmp(&one, &lane, sizeof one), 0) << v[k + l];
    }
  }
}

}  // namespace
}  // namespace duowalk
