#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/complex.h"
#include "base/matrix.h"

namespace duowalk {
namespace {

TEST(ComplexAngle, QuadrantsAxesAndSignedZero) {
  struct Case {
    complex z;
    double angle;
  } cases[] = {
      {{0, 0}, 0.0},      {{-1, 0}, pi},
      {{-1, -0.0}, pi},   {{0, 2}, pi / 2},
      {{0, -2}, -pi / 2}, {{-1, -1}, -3 * pi / 4},
      {{1, 1}, pi / 4},   {{3, -4}, std::atan2(-4.0, 3.0)},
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

TEST(Matrix, MadeZeroedAndEmptyByDefault) {
  const matrix m(3, 2);
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m.cols(), 2);
  ASSERT_NE(m.data(), nullptr);
  for (int e = 0; e < 6; ++e) {
    EXPECT_EQ(m.data()[e].re, 0.0);
    EXPECT_EQ(m.data()[e].im, 0.0);
  }
  const matrix none;
  EXPECT_EQ(none.rows(), 0);
  EXPECT_EQ(none.cols(), 0);
  EXPECT_EQ(none.data(), nullptr);
}

// A 3 x 2 matrix whose element (r, c) is r + 10 c + i (r - c).
matrix numbered() {
  matrix m(3, 2);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 3; ++r) at(m, r, c) = {r + 10.0 * c, r - 1.0 * c};
  return m;
}

void expect_numbered(const matrix& m, const char* what) {
  ASSERT_EQ(m.rows(), 3) << what;
  ASSERT_EQ(m.cols(), 2) << what;
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(at(m, r, c).re, r + 10.0 * c) << what;
      EXPECT_EQ(at(m, r, c).im, r - 1.0 * c) << what;
    }
}

TEST(Matrix, ACopyHasItsOwnElements) {
  matrix a = numbered();
  matrix b = a;
  ASSERT_NE(b.data(), a.data());
  expect_numbered(b, "copy");
  at(b, 1, 1) = {-5, -5};
  at(a, 2, 0) = {7, 7};
  EXPECT_EQ(at(a, 1, 1).re, 11.0);
  EXPECT_EQ(at(b, 2, 0).re, 2.0);
}

TEST(Matrix, CopyAssignmentTakesTheOthersShapeAndElements) {
  const matrix a = numbered();
  matrix same(3, 2);
  const complex* block = same.data();
  same = a;
  EXPECT_EQ(same.data(), block);  // the same shape keeps its block
  expect_numbered(same, "into the same shape");
  matrix other(5, 5);
  other = a;
  EXPECT_NE(other.data(), a.data());
  expect_numbered(other, "into another shape");
  matrix empty;
  empty = a;
  expect_numbered(empty, "into an empty matrix");
  matrix& alias = empty;
  empty = alias;
  expect_numbered(empty, "onto itself");
  other = matrix();
  EXPECT_EQ(other.rows(), 0);
  EXPECT_EQ(other.data(), nullptr);
}

TEST(Matrix, AMoveHandsTheBlockOver) {
  matrix a = numbered();
  const complex* block = a.data();
  matrix b = std::move(a);
  EXPECT_EQ(b.data(), block);
  expect_numbered(b, "moved");
  EXPECT_EQ(a.rows(), 0);  // NOLINT(bugprone-use-after-move): a moved-from matrix is empty
  EXPECT_EQ(a.cols(), 0);
  EXPECT_EQ(a.data(), nullptr);
  matrix c(2, 2);
  c = std::move(b);
  EXPECT_EQ(c.data(), block);
  expect_numbered(c, "move-assigned");
  EXPECT_EQ(b.data(), nullptr);  // NOLINT(bugprone-use-after-move)
  std::vector<matrix> many(3, numbered());
  many.resize(40);  // moves the first three as the vector grows
  for (int k = 0; k < 3; ++k) expect_numbered(many[k], "in a vector");
  EXPECT_EQ(many[39].data(), nullptr);
}

TEST(Matrix, ResetZeroesInPlace) {
  matrix a = numbered();
  const complex* block = a.data();
  reset_matrix(a);
  EXPECT_EQ(a.data(), block);
  EXPECT_EQ(a.rows(), 3);
  for (int e = 0; e < 6; ++e) EXPECT_EQ(c_abs_sq(a.data()[e]), 0.0);
}

// A writable view comes only from a matrix that outlives the call: not
// from a constant one, nor from a temporary whose block would be freed.
static_assert(std::is_convertible_v<matrix&, matrix_view>);
static_assert(std::is_convertible_v<const matrix&, const_matrix_view>);
static_assert(std::is_convertible_v<matrix_view, const_matrix_view>);
static_assert(!std::is_convertible_v<const matrix&, matrix_view>);
static_assert(!std::is_convertible_v<const_matrix_view, matrix_view>);
static_assert(!std::is_convertible_v<matrix&&, matrix_view>);
static_assert(!std::is_convertible_v<matrix&&, const_matrix_view>);

TEST(Matrix, AViewWritesIntoTheBlockItShows) {
  complex block[6] = {};
  const matrix_view v{3, 2, block};
  at(v, 2, 1) = {4, -4};
  EXPECT_EQ(block[5].re, 4.0);
  identity(v);
  EXPECT_EQ(block[0].re, 1.0);
  EXPECT_EQ(block[4].re, 1.0);
  EXPECT_EQ(block[5].im, -4.0);
  // A matrix seen as a view: the operations write into the matrix itself.
  matrix m(3, 2);
  copy_matrix(m, v);
  EXPECT_EQ(at(m, 2, 1).re, 4.0);
  const const_matrix_view r = m;
  EXPECT_EQ(r.data(), m.data());
  EXPECT_EQ(at(r, 0, 0).re, 1.0);
}

TEST(Matrix, ALargeZeroMatrixTakesNoMemoryUntilWritten) {
  // 256 MiB of zeros: its pages are mapped only where an element is
  // written, so the work matrices of a large lattice cost nothing while
  // unused. (A huge page around the block's first bytes may be mapped.)
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const int n = 4096;
  matrix m(n, n);
  const std::size_t bytes = sizeof(complex) * n * n;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m.data()) / page * page;
  const std::size_t span = reinterpret_cast<std::uintptr_t>(m.data()) + bytes - first;
  std::vector<unsigned char> resident((span + page - 1) / page);
  const auto count = [&] {
    EXPECT_EQ(mincore(reinterpret_cast<void*>(first), span, resident.data()), 0);
    std::size_t k = 0;
    for (unsigned char p : resident) k += p & 1;
    return k;
  };
  EXPECT_LT(count(), resident.size() / 64) << "of " << resident.size() << " pages";
  // Sixteen elements far apart: each maps a page of its own.
  for (int c = n / 32; c < n; c += n / 16) at(m, n / 2, c) = {1.0, 0.0};
  EXPECT_GE(count(), 16u) << "written pages are resident";
}

TEST(Matrix, OuterProductAdjointIdentityAndNorm) {
  matrix v(3, 1), w(1, 3), D(3, 3);
  v.data()[0] = {1, 2};
  v.data()[1] = {0, -1};
  v.data()[2] = {3, 0};
  matrix_adjoint(w, v);
  EXPECT_EQ(w.data()[1].im, 1.0);
  matrix_mult(D, v, w);  // v v^H
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const complex expect = c_mult(v.data()[r], c_conj(v.data()[c]));
      EXPECT_DOUBLE_EQ(at(D, r, c).re, expect.re);
      EXPECT_DOUBLE_EQ(at(D, r, c).im, expect.im);
    }
  EXPECT_DOUBLE_EQ(vector_norm_sq(v), 15.0);
  // identity leaves the off-diagonal elements as they are
  identity(D);
  EXPECT_EQ(at(D, 1, 1).re, 1.0);
  EXPECT_EQ(at(D, 1, 1).im, 0.0);
  EXPECT_DOUBLE_EQ(at(D, 0, 1).re, c_mult(v.data()[0], c_conj(v.data()[1])).re);
  // in-place scaling
  c_times_matrix(D, D, complex{0, 1});
  EXPECT_EQ(at(D, 1, 1).im, 1.0);
}

TEST(Matrix, NormSqIgnoresSecondColumn) {
  matrix m(2, 2);
  at(m, 0, 0) = {1, 1};
  at(m, 1, 1) = {5, 5};
  EXPECT_DOUBLE_EQ(vector_norm_sq(m), 2.0);
}

}  // namespace
}  // namespace duowalk
