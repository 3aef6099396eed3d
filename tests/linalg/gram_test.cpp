// The Gram kernel against the plain double loop over the elements, on either
// lane width: every element of both halves must agree to the bit, and
// nothing outside the m x m block may be written.
#include "linalg/gram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/vector_width.h"

namespace duowalk {
namespace {

// The plain form: each element j >= i summed alone in increasing e, every
// product rounded on its own, then its conjugate below the diagonal and the
// element itself above, in that order.
void literal_gram(const complex* rows, std::size_t stride, int m, int len, complex* out, int ld) {
  for (int i = 0; i < m; ++i)
    for (int j = i; j < m; ++j) {
      const complex* x = rows + stride * i;
      const complex* y = rows + stride * j;
      double re = +0.0, im = +0.0;
      for (int e = 0; e < len; ++e) {
        const double xr = x[e].re, xi = x[e].im, yr = y[e].re, yi = y[e].im;
        const double a = xr * yr, b = xi * yi, c = xi * yr, d = xr * yi;
        re = re + (a + b);
        im = im + (c - d);
      }
      out[j + static_cast<std::size_t>(ld) * i] = complex{re, -im};
      out[i + static_cast<std::size_t>(ld) * j] = complex{re, im};
    }
}

struct gram_case {
  int m, len;
  std::size_t stride;  // >= len
  int ld;              // >= m
  double zeros;        // share of entries set to +0 or -0
  std::vector<int> zero_rows;
};

// Rows of entries whose sizes spread over many binades, so that any other
// order of the sums (or a fused multiply-add) shows in the last bits.
std::vector<complex> random_rows(const gram_case& c, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<complex> rows(c.stride * c.m + 1);
  for (complex& z : rows) {
    const double scale = std::ldexp(1.0, static_cast<int>(unit(gen) * 20.0) - 10);
    z = {scale * normal(gen), scale * normal(gen)};
    if (unit(gen) < c.zeros) z.re = unit(gen) < 0.5 ? 0.0 : -0.0;
    if (unit(gen) < c.zeros) z.im = unit(gen) < 0.5 ? 0.0 : -0.0;
  }
  for (int r : c.zero_rows)
    for (int e = 0; e < c.len; ++e) rows[c.stride * r + e] = {0.0, 0.0};
  return rows;
}

// Index of the first complex whose bits differ, or -1.
long first_difference(const std::vector<complex>& a, const std::vector<complex>& b) {
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::memcmp(&a[k], &b[k], sizeof(complex)) != 0) return static_cast<long>(k);
  return -1;
}

std::string describe(const gram_case& c, bool wide) {
  return "m = " + std::to_string(c.m) + ", len = " + std::to_string(c.len) +
         ", stride = " + std::to_string(c.stride) + ", ld = " + std::to_string(c.ld) +
         (wide ? ", wide lanes" : ", narrow lanes");
}

void check_case(const gram_case& c, unsigned seed, gram_scratch& scratch) {
  const std::vector<complex> rows = random_rows(c, seed);
  // Entries the kernel must leave alone hold a value no sum gives.
  const complex untouched{std::nan("1"), -7.25};
  std::vector<complex> want(static_cast<std::size_t>(c.ld) * c.m + 3, untouched);
  literal_gram(rows.data(), c.stride, c.m, c.len, want.data(), c.ld);
  for (bool wide : {false, true}) {
    allow_wide_vectors(wide);
    std::vector<complex> got(want.size(), untouched);
    gram_matrix_ordered(rows.data(), c.stride, c.m, c.len, got.data(), c.ld, scratch);
    const long k = first_difference(want, got);
    EXPECT_EQ(k, -1) << describe(c, wide) << ": element (" << k % c.ld << ", " << k / c.ld
                     << ") is (" << got[k < 0 ? 0 : k].re << ", " << got[k < 0 ? 0 : k].im
                     << "), the plain loop gives (" << want[k < 0 ? 0 : k].re << ", "
                     << want[k < 0 ? 0 : k].im << ")";
  }
  allow_wide_vectors(true);
}

TEST(GramKernel, MatchesThePlainLoopBitForBit) {
  const gram_case cases[] = {
      {1, 1, 1, 1, 0.0, {}},
      {1, 7, 9, 3, 0.0, {}},
      {5, 1, 1, 5, 0.0, {}},
      {2, 3, 3, 2, 0.0, {}},
      {3, 2, 5, 4, 0.2, {}},
      {4, 4, 4, 4, 0.0, {}},
      {7, 13, 13, 7, 0.1, {3}},
      {8, 32, 40, 9, 0.0, {}},
      {9, 36, 36, 9, 0.3, {0, 8}},
      {13, 5, 8, 16, 0.0, {}},
      {17, 68, 71, 17, 0.05, {}},
      {31, 31, 31, 33, 0.5, {2, 3}},
      {33, 132, 132, 33, 0.0, {}},
      {64, 64, 70, 64, 0.0, {63}},
      {101, 404, 411, 103, 0.1, {50}},
      {150, 37, 37, 150, 0.0, {}},
      // Terms in several runs, rows in several groups (the kernel's blocks).
      {7, 256, 256, 7, 0.0, {}},
      {6, 257, 260, 6, 0.0, {}},
      {3, 1000, 1000, 5, 0.1, {1}},
      {130, 512, 512, 130, 0.0, {129}},
      {129, 513, 513, 131, 0.05, {}},
      {257, 300, 301, 257, 0.0, {128, 255}},
  };
  gram_scratch scratch;  // one work space for all sizes, grown and reused
  unsigned seed = 11;
  for (const gram_case& c : cases) check_case(c, seed++, scratch);
}

// The sizes of the walk's density matrices: 4 amplitudes a position, and one.
TEST(GramKernel, MatchesThePlainLoopAtWalkSizes) {
  gram_scratch scratch;
  check_case({301, 301, 301, 301, 0.0, {}}, 5, scratch);
  check_case({123, 492, 500, 123, 0.02, {0, 122}}, 6, scratch);
}

TEST(GramKernel, NoRowsAndEmptyRows) {
  // m = 0 writes nothing; len = 0 gives the plain loop's zeros, (+0, -0)
  // below the diagonal and (+0, +0) on and above it.
  for (bool wide : {false, true}) {
    allow_wide_vectors(wide);
    complex row{1.0, 2.0};
    complex cell{3.0, 4.0};
    gram_matrix_ordered(&row, 1, 0, 1, &cell, 1);
    EXPECT_EQ(cell.re, 3.0);
    EXPECT_EQ(cell.im, 4.0);
    std::vector<complex> rows(6, complex{1.0, 1.0});
    std::vector<complex> got(9, complex{5.0, 5.0}), want(9, complex{5.0, 5.0});
    gram_matrix_ordered(rows.data(), 2, 3, 0, got.data(), 3);
    literal_gram(rows.data(), 2, 3, 0, want.data(), 3);
    EXPECT_EQ(first_difference(want, got), -1);
    EXPECT_TRUE(std::signbit(got[1].im));  // (1, 0): the conjugate of +0
    EXPECT_FALSE(std::signbit(got[3].im));
  }
  allow_wide_vectors(true);
}

}  // namespace
}  // namespace duowalk
