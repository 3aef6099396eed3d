/*
 * Checks the fast QR eigen-solver and its building blocks in two ways: against small matrices
 * worked out by hand, and against the slow whole-matrix form in the literal namespace. The tests
 * climb from single reflectors and embeddings to the decomposition, then to the iteration and the
 * entropy taken from its diagonal. expect_same_as_literal is the common route for the iteration:
 * it runs both solvers on one matrix and compares counts, diagonals and entropies.
 * whole_matrix_iteration instead drives the engine's own steps by hand, so that its result can be
 * compared bit for bit. Random inputs come from generators with fixed seeds.
 */
#include "linalg/qr.h"

#include <gtest/gtest.h>

#include "../support/hadamard_walk.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "linalg/householder.h"
#include "literal/qr.h"
#include "linalg/test_matrices.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "walk/creation.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "walk/step.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

using testing::from_rows;
using testing::random_density;

// Sorted because the iteration may leave the eigenvalues in an order other than that of the
// expected list. Imaginary parts are dropped here, so a caller that cares must check them itself.
std::vector<double> sorted_real_diagonal(const matrix& M) {
  std::vector<double> d;
  for (int i = 0; i < M.cols(); ++i) d.push_back(at(M, i, i).re);
  std::sort(d.begin(), d.end());
  return d;
}

// Largest |(P Q)(i, j) - I(i, j)| with P = Q^H: how far Q is from unitary.
double unitarity_defect(simulation& /*ctx*/, const matrix& Q) {
  const int n = Q.cols();
  matrix QH(n, n), P(n, n);
  matrix_adjoint(QH, Q);
  matrix_mult(P, QH, Q);
  double worst = 0.0;
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) {
      const complex z = at(P, r, c);
      // The 1 of the identity is subtracted on the diagonal only, so an exactly unitary Q gives 0.
      // The result is the single worst element, not a norm over the matrix.
      worst = std::max(worst, std::hypot(z.re - (r == c ? 1.0 : 0.0), z.im));
    }
  return worst;
}

// Largest modulus of A - B over the elements; the difference is formed by adding -1 times B. The
// loops take their bounds from A, so B must have the same shape.
double max_difference(const matrix& A, const matrix& B) {
  double worst = 0.0;
  for (int c = 0; c < A.cols(); ++c)
    for (int r = 0; r < A.rows(); ++r)
      worst =
          std::max(worst, std::sqrt(c_abs_sq(c_sum(at(A, r, c), c_mult({-1, 0}, at(B, r, c))))));
  return worst;
}

// M must be square: its column count alone turns the running index into a position. With n = 3, e
// = 5 is row 1, column 2. Real and imaginary parts are held to tol separately, and tol = 0 demands
// equal values.
void expect_matrix(const matrix& M, std::initializer_list<complex> row_major, double tol,
                   const char* what) {
  const int n = M.cols();
  int e = 0;
  for (const complex& z : row_major) {
    EXPECT_NEAR(at(M, e / n, e % n).re, z.re, tol) << what << " element " << e;
    EXPECT_NEAR(at(M, e / n, e % n).im, z.im, tol) << what << " element " << e;
    ++e;
  }
}

// The fast iteration against the literal whole-matrix form: the same
// estimates to rounding and the same number of iterations.
void expect_same_as_literal(simulation& ctx, const matrix& A, const std::string& what,
                            int* iterations = nullptr) {
  int it_fast = 0, it_ref = 0;
  matrix E = QR_algorithm(A, &it_fast);
  matrix Eref = literal::QR_algorithm(A, &it_ref);
  EXPECT_EQ(it_fast, it_ref) << what;
  // Only the diagonals are compared, and index by index without sorting, so both forms must also
  // deliver the eigenvalues in the same order.
  for (int i = 0; i < A.cols(); ++i) {
    EXPECT_NEAR(at(E, i, i).re, at(Eref, i, i).re, 1e-10) << what << " i " << i;
    EXPECT_NEAR(at(E, i, i).im, at(Eref, i, i).im, 1e-10) << what << " i " << i;
  }
  // von_neumann_entropy takes A itself and finds its spectrum in the context's mode, while entropy
  // only reads the diagonal of a matrix that has already been iterated.
  EXPECT_NEAR(von_neumann_entropy(ctx.options.spectra, A), entropy(Eref), 1e-10) << what;
  if (iterations != nullptr) *iterations = it_fast;
}

TEST(Householder, ReflectorsOfSmallColumns) {
  simulation ctx;
  struct Case {
    const char* name;
    std::vector<complex> x;
    // The other cases follow from H = I - (2/g) v v^H with g = |v|^2. For (1, 0), v = (2, 0) and g
    // = 4, giving diag(-1, 1). For a single z, v = 2z, so H = 1 - 2 = -1 whatever the phase. A
    // zero column would make g zero, and the identity is expected instead.
    std::initializer_list<complex> H;  // row-major
  } cases[] = {
      // theta = 0 (the angle of 0), v = (1, 1), g = 2
      {"(0, 1)", {{0, 0}, {1, 0}}, {{0, 0}, {-1, 0}, {-1, 0}, {0, 0}}},
      {"(1, 0)", {{1, 0}, {0, 0}}, {{-1, 0}, {0, 0}, {0, 0}, {1, 0}}},
      {"(z) with z != 0", {{2, -1}}, {{-1, 0}}},
      {"zero column", {{0, 0}, {0, 0}}, {{1, 0}, {0, 0}, {0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    const int m = static_cast<int>(c.x.size());
    matrix x(m, 1), H(m, m);
    for (int a = 0; a < m; ++a) x.data()[a] = c.x[a];
    Householder_matrix(H, x);
    expect_matrix(H, c.H, 1e-15, c.name);
  }
}

TEST(Householder, ReflectorSendsAColumnOntoMinusItsPhaseTimesItsNormAtTheTop) {
  simulation ctx;
  std::mt19937 gen(7);
  std::normal_distribution<double> normal;
  for (int m : {2, 3, 5}) {
    matrix x(m, 1), H(m, m), Hx(m, 1);
    for (int a = 0; a < m; ++a) x.data()[a] = {normal(gen), normal(gen)};
    Householder_matrix(H, x);
    matrix_mult(Hx, H, x);
    const double theta = std::atan2(x.data()[0].im, x.data()[0].re);
    const double r = std::sqrt(vector_norm_sq(x));
    // Expected H x = -r e^(i theta) at the top and zero below. Giving the result the opposite
    // phase to x(0) means v adds two numbers of equal phase, so its first element suffers no
    // cancellation.
    EXPECT_NEAR(Hx.data()[0].re, -r * std::cos(theta), 1e-14) << m;
    EXPECT_NEAR(Hx.data()[0].im, -r * std::sin(theta), 1e-14) << m;
    for (int a = 1; a < m; ++a) EXPECT_NEAR(std::sqrt(c_abs_sq(Hx.data()[a])), 0.0, 1e-14) << m;
    EXPECT_LT(unitarity_defect(ctx, H), 1e-14);
    for (int a = 0; a < m; ++a)
      for (int b = 0; b < m; ++b) {  // Hermitian
        // With a = b the second check compares a number with its own negative, which holds the
        // diagonal real. Hermitian and unitary together make H its own inverse.
        EXPECT_NEAR(at(H, a, b).re, at(H, b, a).re, 1e-15);
        EXPECT_NEAR(at(H, a, b).im, -at(H, b, a).im, 1e-15);
      }
  }
}

TEST(Householder, SecondFormPutsThePhaseTermOnTheSecondElement) {
  simulation ctx;
  struct Case {
    const char* name;
    std::vector<complex> x;
    // The (i, 0) case fixes where the phase comes from: the first element, although the term is
    // added to the second. Taking the angle of x(1) = 0 instead would give v = (i, 1) and
    // off-diagonal elements -i and i rather than -1 and -1.
    std::initializer_list<complex> H;
  } cases[] = {
      // v = (0, 2), g = 4: H = diag(1, -1)
      {"(0, 1)", {{0, 0}, {1, 0}}, {{1, 0}, {0, 0}, {0, 0}, {-1, 0}}},
      // v = (1, 1), g = 2
      {"(1, 0)", {{1, 0}, {0, 0}}, {{0, 0}, {-1, 0}, {-1, 0}, {0, 0}}},
      // theta = pi/2 from x(0) = i: v = (i, i), g = 2, H = I - v v^H
      {"(i, 0)", {{0, 1}, {0, 0}}, {{0, 0}, {-1, 0}, {-1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    matrix x(2, 1), H(2, 2);
    x.data()[0] = c.x[0];
    x.data()[1] = c.x[1];
    Householder_matrix2(H, x);
    expect_matrix(H, c.H, 1e-15, c.name);
  }
}

TEST(QrHelpers, SubMatrixAndEmbeddings) {
  simulation ctx;
  matrix A =
      from_rows(ctx, 3, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 1}, {9, 0}});
  // The same index_range type is read with two conventions in this test: copy_sub_matrix includes
  // the upper bound, I_diag_B2 excludes it. Passing a range from one to the other unchanged would
  // be off by one.
  const index_range rows{1, 2}, cols{1, 1};
  matrix x = copy_sub_matrix(A, &rows, &cols);  // inclusive bounds: rows 1..2 of column 1
  ASSERT_EQ(x.rows(), 2);
  ASSERT_EQ(x.cols(), 1);
  EXPECT_EQ(x.data()[0].re, 5);
  EXPECT_EQ(x.data()[1].re, 8);
  EXPECT_EQ(x.data()[1].im, 1);

  matrix H = from_rows(ctx, 2, {{-1, 0}, {2, 0}, {3, 0}, {-4, 0}});
  matrix B = I_diag_B(H, 4);  // H in the bottom-right corner of I_4
  expect_matrix(B,
                {{1, 0},
                 {0, 0},
                 {0, 0},
                 {0, 0},  //
                 {0, 0},
                 {1, 0},
                 {0, 0},
                 {0, 0},  //
                 {0, 0},
                 {0, 0},
                 {-1, 0},
                 {2, 0},  //
                 {0, 0},
                 {0, 0},
                 {3, 0},
                 {-4, 0}},
                0, "I_diag_B");
  const index_range r2{1, 3}, c2{0, 2};  // exclusive upper bounds: rows 1, 2 and columns 0, 1
  // The block may sit off the diagonal. It overwrites the 1 at (1, 1) with 2, while (0, 0) and (2,
  // 2) lie outside the block and keep their 1.
  matrix B2 = I_diag_B2(H, &r2, &c2, 3);
  expect_matrix(B2, {{1, 0}, {0, 0}, {0, 0}, {-1, 0}, {2, 0}, {0, 0}, {3, 0}, {-4, 0}, {1, 0}}, 0,
                "I_diag_B2");
}

TEST(QrDecomposition, UnitaryFactorThatTriangularisesAndMatchesTheLiteralProducts) {
  simulation ctx;
  std::mt19937 gen(11);
  std::normal_distribution<double> normal;
  for (int n : {1, 2, 3, 5, 8}) {
    matrix A(n, n);
    for (int e = 0; e < n * n; ++e) A.data()[e] = {normal(gen), normal(gen)};  // not Hermitian
    matrix Q = QR_decomposition(A);
    matrix Qref = literal::QR_decomposition(A);
    EXPECT_LT(max_difference(Q, Qref), 1e-12) << n;
    EXPECT_LT(unitarity_defect(ctx, Q), 1e-13) << n;
    matrix R(n, n);
    // The returned factor triangularises by multiplying from the left, Q A = R, so A = Q^H R. This
    // Q is the adjoint of the one in the usual A = Q R.
    matrix_mult(R, Q, A);
    // For n = 1 there is nothing below the diagonal, and only the unitarity and literal
    // comparisons above apply.
    for (int c = 0; c < n; ++c)
      for (int r = c + 1; r < n; ++r) EXPECT_LT(std::sqrt(c_abs_sq(at(R, r, c))), 1e-13) << n;
  }
}

TEST(QrDecomposition, DiagonalAndZeroInputs) {
  simulation ctx;
  // Each step flips the sign of its row, except on a zero element (identity reflector).
  matrix D = from_rows(
      ctx, 3, {{0.5, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0.25, 0}});
  // The last column is a single element and still gets its reflector, hence the -1 at (2, 2). Q D
  // is then diag(-0.5, 0, -0.25).
  matrix Q = QR_decomposition(D);
  expect_matrix(Q, {{-1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {-1, 0}}, 0,
                "diag(0.5, 0, 0.25)");
  reset_matrix(D);  // all reflectors the identity
  Q = QR_decomposition(D);
  expect_matrix(Q, {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}, 0,
                "zero matrix");
}

TEST(QrAlgorithm, ExamplesWithKnownIterationCounts) {
  // The last example has trace 1 and determinant 0.24 - 0.05 = 0.19, so its eigenvalues are 0.5 +-
  // sqrt(0.25 - 0.19), about 0.255 and 0.745.
  const double s06 = std::sqrt(0.06);
  struct Case {
    const char* name;
    int n;
    std::initializer_list<complex> A;
    // The iteration stops once the summed squared change of the diagonal is at most 1e-5. The pure
    // state goes from (1/2, 1/2) to (1, 0) in the first pass, a change of 0.5, and stays there in
    // the second, so it counts 2.
    int iterations;
    std::vector<double> estimates;  // sorted
    double tolerance;
    // A negative value means the entropy is not checked.
    double entropy;
  } cases[] = {
      {"pure state, all elements 1/2",
       2,
       {{.5, 0}, {.5, 0}, {.5, 0}, {.5, 0}},
       2,
       {0, 1},
       1e-14,
       0},
      {"diag(1/2, 1/2)", 2, {{.5, 0}, {0, 0}, {0, 0}, {.5, 0}}, 1, {.5, .5}, 0, std::log(2.0)},
      {"zero matrix",
       3,
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
       1,
       {0, 0, 0},
       0,
       0},
      {"1 x 1", 1, {{0.7, 0}}, 1, {0.7}, 1e-15, -0.7 * std::log(0.7)},
      // The stop rule ends this one before full precision.
      {"(0.6, 0.2-0.1i / 0.2+0.1i, 0.4)",
       2,
       {{.6, 0}, {.2, -.1}, {.2, .1}, {.4, 0}},
       4,
       {0.5 - s06, 0.5 + s06},
       1e-3,
       -1},
  };
  for (const Case& c : cases) {
    simulation ctx;
    matrix A = from_rows(ctx, c.n, c.A);
    int iterations = 0;
    matrix E = QR_algorithm(A, &iterations);
    EXPECT_EQ(iterations, c.iterations) << c.name;
    const std::vector<double> d = sorted_real_diagonal(E);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(d[i], c.estimates[i], c.tolerance) << c.name << " estimate " << i;
      EXPECT_NEAR(at(E, i, i).im, 0.0, 1e-15) << c.name;
    }
    if (c.entropy >= 0) {
      EXPECT_NEAR(entropy(E), c.entropy, 1e-14) << c.name;
    }
    // The count of 4 singles out the unconverged example. Its error must lie between 1e-10 and the
    // 1e-3 tolerance, which shows that the stop rule watches the movement of the diagonal, not the
    // distance to the eigenvalues.
    if (c.iterations == 4) {  // not yet converged to the exact eigenvalues
      EXPECT_GT(std::abs(d[1] - c.estimates[1]), 1e-10) << c.name;
    }
    expect_same_as_literal(ctx, A, c.name);
  }
}

TEST(QrAlgorithm, DiagonalInputComesBackInOneIteration) {
  simulation ctx;
  // Powers of two make every reflector exactly diag(+-1): the diagonal returns exactly.
  matrix A = from_rows(ctx, 4,
                       {{.25, 0},
                        {0, 0},
                        {0, 0},
                        {0, 0},  //
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {0, 0},  //
                        {0, 0},
                        {0, 0},
                        {.5, 0},
                        {0, 0},  //
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {.25, 0}});
  int iterations = 0;
  matrix E = QR_algorithm(A, &iterations);
  EXPECT_EQ(iterations, 1);
  for (int i = 0; i < 4; ++i) {
    // Exact equality is fair here: for 0.25, v = 0.5 and g = 0.25 are exact in binary, and 1 - 2 *
    // 0.25 / 0.25 is exactly -1. The values 0.3, 0.1 and 0.6 below are not exact, so they get a
    // tolerance.
    EXPECT_EQ(at(E, i, i).re, at(A, i, i).re) << i;
    EXPECT_EQ(at(E, i, i).im, 0.0) << i;
  }
  // Any positive diagonal, to rounding.
  matrix B = from_rows(ctx, 3,
                       {{.3, 0}, {0, 0}, {0, 0}, {0, 0}, {.1, 0}, {0, 0}, {0, 0}, {0, 0}, {.6, 0}});
  E = QR_algorithm(B, &iterations);
  EXPECT_EQ(iterations, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(E, i, i).re, at(B, i, i).re, 1e-16) << i;
}

TEST(Entropy, CountsTheModulusOfNonNegligibleDiagonalElements) {
  struct Case {
    const char* name;
    std::vector<complex> diag;
    // Each counted element adds -|d| log |d|. The cases place the cut-off between 1e-6 and 2e-5:
    // counting 1e-6 would add about 1.4e-5, far above the 1e-15 tolerance.
    double S;
  } cases[] = {
      {"1e-6 is negligible", {{1e-6, 0}, {1, 0}}, 0.0},
      {"-0.5 counts by its modulus", {{-0.5, 0}}, 0.5 * std::log(2.0)},
      {"0.3+0.4i has modulus 0.5", {{0.3, 0.4}}, 0.5 * std::log(2.0)},
      {"(1/4, 1/4, 1/4, 1/4)", {{.25, 0}, {.25, 0}, {.25, 0}, {.25, 0}}, std::log(4.0)},
      {"2e-5 counts", {{2e-5, 0}}, -2e-5 * std::log(2e-5)},
  };
  for (const Case& c : cases) {
    simulation ctx;
    const int n = static_cast<int>(c.diag.size());
    matrix M(n, n);
    for (int i = 0; i < n; ++i) {
      at(M, i, i) = c.diag[i];
      for (int j = 0; j < n; ++j)
        if (j != i) at(M, i, j) = {0.3, -0.2};  // off the diagonal: ignored
    }
    EXPECT_NEAR(entropy(M), c.S, 1e-15) << c.name;
  }
}

TEST(QrAlgorithm, AgreesWithTheLiteralFormOnRandomDensityMatrices) {
  struct Shape {
    int n, rank;
    std::vector<int> empty;
  };
  std::vector<Shape> shapes;
  for (int n = 1; n <= 12; ++n) {
    shapes.push_back({n, n, {}});                  // full rank
    shapes.push_back({n, 1, {}});                  // pure
    // Below n = 3, n / 2 would give rank 0 for n = 1 and repeat the pure case for n = 2.
    if (n >= 3) shapes.push_back({n, n / 2, {}});  // rank-deficient
  }
  shapes.push_back({7, 3, {0, 4}});  // unreached positions: zero rows and columns
  shapes.push_back({9, 9, {2, 3, 8}});
  shapes.push_back({20, 20, {}});
  std::mt19937 gen(2024);
  for (const Shape& s : shapes)
    for (int trial = 0; trial < 3; ++trial) {
      simulation ctx;
      matrix A = random_density(ctx, s.n, s.rank, gen, s.empty);
      expect_same_as_literal(ctx, A,
                             "n " + std::to_string(s.n) + " rank " + std::to_string(s.rank));
    }
}

TEST(QrAlgorithm, AgreesWithTheLiteralFormOnTheMatricesOfAWalk) {
  // Two walkers on one Hadamard line from (|00> + i|11>)/sqrt 2 at the
  // origin: the coin, position and conditional (rank <= 4) matrices, with
  // the empty rows and columns outside the light cone.
  simulation ctx;
  testing::hadamard_walk(ctx, 7, 5);
  // The density matrices must be formed from s1 before the comparisons below read them.
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  rho_y(ctx.lat, ctx.s1, ctx.dens);
  expect_same_as_literal(ctx, ctx.dens.rho_c, "rho_c");
  expect_same_as_literal(ctx, ctx.dens.X_p, "X_p");
  expect_same_as_literal(ctx, ctx.dens.Y_p, "Y_p");
  for (int a = -ctx.lat.N; a <= ctx.lat.N; ++a) {
    // Y_pos is reused for every a, so each conditional state has to be compared before the next
    // measurement replaces it.
    Truncated_position_measurement(ctx.lat, ctx.s1, a, ctx.dens.Y_pos);
    expect_same_as_literal(ctx, ctx.dens.Y_pos, "conditional state " + std::to_string(a));
  }
}

// The iteration of the reflector engine on the whole matrix, every row and
// column kept: the estimates (k, k) and the iteration count.
std::vector<complex> whole_matrix_iteration(const matrix& A, int* iterations) {
  const int n = A.cols();
  qr_engine e;
  qr_load(e, A);
  std::vector<complex> previous(static_cast<std::size_t>(n));
  int done = 0;
  while (done < 50) {
    ++done;
    // The diagonal is saved before qr_factor runs, because the stop rule needs the iterate as it
    // stood at the start of the pass.
    for (int i = 0; i < n; ++i) previous[i] = e.ak[i + static_cast<std::size_t>(n) * i];
    qr_factor(e);
    qr_next_iterate(e);
    double cost = 0.0;
    for (int i = 0; i < n; ++i)
      cost += c_abs_sq(
          c_sum(c_mult({-1, 0}, previous[i]), e.next[i + static_cast<std::size_t>(n) * i]));
    // The swap comes before the stop test, so leaving by convergence or by the limit of 50 passes
    // puts the same things in ak and next.
    std::swap(e.ak, e.next);
    if (cost <= 1e-5) break;
  }
  *iterations = done;
  std::vector<complex> d;
  // After the swap, next is the buffer that was ak during the last pass, now holding the factored
  // matrix. Reflectors leave minus the phase times the norm on its diagonal, so a converged 0.7
  // stands there as -0.7 and the sign is turned back below.
  for (int i = 0; i < n; ++i) d.push_back(e.next[i + static_cast<std::size_t>(n) * i]);
  for (complex& z : d) z = {-z.re, -z.im};
  return d;
}

TEST(QrAlgorithm, UnreachedPositionsChangeNothingInTheIteration) {
  // Zero rows and columns stay zero with identity reflectors; leaving them
  // out of the work gives the whole matrix's estimates to the bit.
  std::mt19937 gen(404);
  // The patterns cover one parity, both edges, a single gap, everything but position 5, and no gap
  // at all, where there is nothing to leave out.
  const std::vector<std::vector<int>> patterns = {
      {0, 2, 4, 6, 8, 10}, {0, 1, 9, 10}, {5}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, {}};
  for (const std::vector<int>& empty : patterns)
    for (int rank : {1, 3, 11}) {
      simulation ctx;
      matrix A = random_density(ctx, 11, rank, gen, empty);
      int it = 0, it_whole = 0;
      matrix E = QR_algorithm(A, &it);
      const std::vector<complex> d = whole_matrix_iteration(A, &it_whole);
      EXPECT_EQ(it, it_whole);
      for (int i = 0; i < 11; ++i) {
        // EXPECT_EQ compares with ==, which takes 0.0 and -0.0 as equal, so the zeros negated in
        // whole_matrix_iteration do not fail.
        EXPECT_EQ(at(E, i, i).re, d[i].re) << "rank " << rank << " i " << i;
        EXPECT_EQ(at(E, i, i).im, d[i].im) << "rank " << rank << " i " << i;
      }
    }
}

TEST(QrAlgorithm, StopsAfterFiftyIterationsWhenTheDiagonalKeepsMoving) {
  // Eigenvalues 1 and -0.99: nearly equal moduli, so the diagonal settles
  // too slowly for the stop rule; both forms return after the 50th iteration.
  simulation ctx;
  // A is diag(1, l) rotated by 0.7, with eigenvectors (c, s) and (-s, c). Its trace is 1 + l =
  // 0.01 and its diagonal starts near (0.174, -0.164), far from the eigenvalues.
  const double c = std::cos(0.7), s = std::sin(0.7), l = -0.99;
  matrix A = from_rows(ctx, 2,
                       {{c * c + l * s * s, 0},
                        {c * s * (1 - l), 0},  //
                        {c * s * (1 - l), 0},
                        {s * s + l * c * c, 0}});
  int iterations = 0;
  expect_same_as_literal(ctx, A, "eigenvalues 1, -0.99", &iterations);
  EXPECT_EQ(iterations, 50);
}

TEST(QrAlgorithm2, EstimatesKeepTraceAndPurityOfTheInput) {
  // A unitary similarity keeps tr A and tr A^2; at convergence they are the
  // sum and the sum of squares of the diagonal estimates.
  std::mt19937 gen(5);
  for (int n : {3, 6, 10}) {
    simulation ctx;
    matrix A = random_density(ctx, n, n, gen);
    matrix D(n, n), V(n, n);
    QR_algorithm2(A, D, V);
    double trace = 0.0, sum_sq = 0.0, purity = 0.0;
    for (int i = 0; i < n; ++i) {
      trace += at(D, i, i).re;
      sum_sq += c_abs_sq(at(D, i, i));
      // For a Hermitian A, tr A^2 equals the sum of |A(i, j)|^2 over all elements, so no matrix
      // product is needed.
      for (int j = 0; j < n; ++j) purity += c_abs_sq(at(A, i, j));
    }
    EXPECT_NEAR(trace, 1.0, 1e-12) << n;
    // The trace holds at any stage of the iteration, but this sum falls short of the purity by the
    // squared moduli still off the diagonal. It is therefore the check on convergence, with the
    // looser tolerance.
    EXPECT_NEAR(sum_sq, purity, 1e-6) << n;
  }
}

TEST(QrAlgorithm2, RowsOfTheUnitaryFactorAreEigenvectors) {
  std::mt19937 gen(99);
  for (int n : {2, 4, 6}) {
    simulation ctx;
    matrix A = random_density(ctx, n, n, gen);
    matrix D(n, n), V(n, n);
    at(V, 0, n - 1) = {5, 5};  // V is fully overwritten
    QR_algorithm2(A, D, V);
    EXPECT_LT(unitarity_defect(ctx, V), 1e-12) << n;
    for (int k = 0; k < n; ++k) {
      // e = conj(row k of V); check A e = lambda_k e.
      const complex lambda = at(D, k, k);
      double residual = 0.0;
      for (int r = 0; r < n; ++r) {
        complex Ae{};
        // From V A V^H = D follows A V^H = V^H D, so the eigenvectors are the columns of V^H, that
        // is, the conjugated rows of V.
        for (int c = 0; c < n; ++c) Ae = c_sum(Ae, c_mult(at(A, r, c), c_conj(at(V, k, c))));
        const complex le = c_mult(lambda, c_conj(at(V, k, r)));
        residual = std::max(residual, std::hypot(Ae.re - le.re, Ae.im - le.im));
      }
      EXPECT_LT(residual, 1e-10) << "n " << n << " k " << k;
    }
    // The fast and literal forms agree on estimates and factor.
    matrix Dref(n, n), Vref(n, n);
    // The literal form takes Dref and Vref by value, yet its results are read from them below: a
    // copied matrix must refer to the same elements.
    literal::QR_algorithm2(A, Dref, Vref);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(at(D, i, i).re, at(Dref, i, i).re, 1e-10);
      EXPECT_NEAR(at(D, i, i).im, at(Dref, i, i).im, 1e-10);
    }
    // Stricter than the residual test: an eigenvector is fixed only up to a phase, so agreement
    // element by element also requires both forms to choose the same phases and order.
    EXPECT_LT(max_difference(V, Vref), 1e-10) << n;
  }
}

}  // namespace
}  // namespace duowalk
