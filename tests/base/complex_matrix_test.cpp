#include <gtest/gtest.h>

#include <cmath>

#include "base/complex.h"
#include "base/matrix.h"
#include "walk/simulation.h"

namespace duowalk {
namespace {

TEST(ComplexAngle, QuadrantsAxesAndSignedZero) {
  struct Case {
    complex z;
    double angle;
  } cases[] = {
      {{0, 0}, 0.0},          {{-1, 0}, pi},          {{-1, -0.0}, pi},
      {{0, 2}, pi / 2},       {{0, -2}, -pi / 2},     {{-1, -1}, -3 * pi / 4},
      {{1, 1}, pi / 4},       {{3, -4}, std::atan2(-4.0, 3.0)},
  };
  for (const Case& c : cases) EXPECT_NEAR(c_angle(c.z), c.angle, 1e-15) << c.z.re << " " << c.z.im;
}

TEST(ComplexArithmetic, ProductQuotientConjugate) {
  const complex a{1.5, -2.0}, b{0.5, 3.0};
  const complex p = c_mult(a, b);
  EXPECT_DOUBLE_EQ(p.re, 1.5 * 0.5 + 2.0 * 3.0);
  EXPECT_DOUBLE_EQ(p.im, -2.0 * 0.5 + 1.5 * 3.0);
  const complex q = c_div(p, b);
  EXPECT_NEAR(q.re, a.re, 1e-14);
  EXPECT_NEAR(q.im, a.im, 1e-14);
  EXPECT_DOUBLE_EQ(c_abs_sq(c_conj(a)), 6.25);
}

TEST(Matrix, NewMatrixIsZeroed) {
  matrix m;
  new_matrix(&m, 3, 2);
  for (int e = 0; e < 6; ++e) EXPECT_EQ(c_abs_sq(m.data[e]), 0.0);
  erase_matrix(&m);
  EXPECT_EQ(m.rows, 0);
  EXPECT_EQ(m.cols, 0);
  EXPECT_EQ(m.data, nullptr);
}

TEST(Matrix, OuterProductAdjointIdentityAndNorm) {
  simulation ctx;
  matrix v, w, D;
  new_matrix(&v, 3, 1);
  new_matrix(&w, 1, 3);
  new_matrix(&D, 3, 3);
  v.data[0] = {1, 2};
  v.data[1] = {0, -1};
  v.data[2] = {3, 0};
  matrix_adjoint(&w, v);
  EXPECT_EQ(w.data[1].im, 1.0);
  matrix_mult(D, v, w);  // v v^H
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const complex expect = c_mult(v.data[r], c_conj(v.data[c]));
      EXPECT_DOUBLE_EQ(at(D, r, c).re, expect.re);
      EXPECT_DOUBLE_EQ(at(D, r, c).im, expect.im);
    }
  EXPECT_DOUBLE_EQ(vector_norm_sq(v), 15.0);
  // identity leaves the off-diagonal elements as they are
  identity(D);
  EXPECT_EQ(at(D, 1, 1).re, 1.0);
  EXPECT_EQ(at(D, 1, 1).im, 0.0);
  EXPECT_DOUBLE_EQ(at(D, 0, 1).re, c_mult(v.data[0], c_conj(v.data[1])).re);
  // in-place scaling
  c_times_matrix(D, D, complex{0, 1});
  EXPECT_EQ(at(D, 1, 1).im, 1.0);
  erase_matrix(&v);
  erase_matrix(&w);
  erase_matrix(&D);
}

TEST(Matrix, NormSqIgnoresSecondColumn) {
  simulation ctx;
  matrix m;
  new_matrix(&m, 2, 2);
  at(m, 0, 0) = {1, 1};
  at(m, 1, 1) = {5, 5};
  EXPECT_DOUBLE_EQ(vector_norm_sq(m), 2.0);
  erase_matrix(&m);
}

}  // namespace
}  // namespace duowalk
