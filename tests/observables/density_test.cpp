/*
 * Checks the reduced density matrices of a two-walker state against plain nested sums and against
 * states whose matrices are known in closed form. The literal_ helpers rebuild each matrix
 * directly from the amplitudes in ctx.s1, and the tests compare them with what the library calls
 * leave in ctx.dens or in a matrix passed in. Each test first builds a lattice, then fills ctx.s1,
 * then takes the traces, because every trace reads the state as it stands at the call. Position
 * matrices have 2N+1 rows and the coin matrix has 4.
 */
#include "observables/density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "observables/walk_states.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

using namespace testing;

// Amplitude for coin state l with walker 1 at i and walker 2 at j, both counted from -N to N;
// biject turns the pair into the node index.
complex psi(const simulation& ctx, int l, int i, int j) {
  return amplitude(ctx.s1, biject(ctx.lat, i, j), l);
}

// The reduced density matrices summed in the plain loop orders.
void literal_rho_c(simulation& ctx, matrix& rho, int n) {
  // The loops below add onto rho, so a matrix reused from an earlier call has to be cleared first.
  reset_matrix(rho);
  for (int a = 0; a < ctx.lat.Edges; ++a)
    for (int b = 0; b < ctx.lat.Edges; ++b)
      for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j)
          at(rho, a, b) =
              c_sum(at(rho, a, b), c_mult(psi(ctx, a, i, j), c_conj(psi(ctx, b, i, j))));
}

// Sums over walker 2's position k and the coin l, leaving walker 1's positions i and j. Positions
// are shifted by N to give indices: with N = 2, position -2 is row 0 and position 1 is row 3.
void literal_rho_x(simulation& ctx, matrix& X) {
  const int N = ctx.lat.N;
  reset_matrix(X);
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j)
      for (int k = -N; k <= N; ++k)
        for (int l = 0; l < ctx.lat.Edges; ++l)
          at(X, i + N, j + N) =
              c_sum(at(X, i + N, j + N), c_mult(psi(ctx, l, i, k), c_conj(psi(ctx, l, j, k))));
}

// Mirror image of literal_rho_x: walker 1's position k is summed out, so the free indices a and b
// sit in the second position argument of psi.
void literal_rho_y(simulation& ctx, matrix& Y) {
  const int N = ctx.lat.N;
  reset_matrix(Y);
  for (int a = -N; a <= N; ++a)
    for (int b = -N; b <= N; ++b)
      for (int k = -N; k <= N; ++k)
        for (int l = 0; l < ctx.lat.Edges; ++l)
          at(Y, a + N, b + N) =
              c_sum(at(Y, a + N, b + N), c_mult(psi(ctx, l, k, a), c_conj(psi(ctx, l, k, b))));
}

// Walker 1's unnormalised state after projecting the coin on e: R(i, j) is the sum over k of u(i,
// k) conj(u(j, k)), with u(i, k) = sum over l of conj(e_l) psi(l, i, k). R is quadratic in e, so
// scaling e by 1.7 scales R by 2.89.
void literal_rho_x_coin(simulation& ctx, matrix& R, const matrix& e) {
  const int N = ctx.lat.N;
  reset_matrix(R);
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      complex acc{};
      for (int k = -N; k <= N; ++k) {
        // Both projections restart for each k: different positions of walker 2 add as products in
        // acc, not as amplitudes.
        complex u{}, w{};
        for (int l = 0; l < ctx.lat.Edges; ++l) {
          u = c_sum(u, c_mult(c_conj(e.data()[l]), psi(ctx, l, i, k)));
          w = c_sum(w, c_mult(e.data()[l], c_conj(psi(ctx, l, j, k))));
        }
        acc = c_sum(acc, c_mult(u, w));
      }
      at(R, i + N, j + N) = c_sum(at(R, i + N, j + N), acc);
    }
}

// Largest modulus of an elementwise difference. The bounds come from A, so B must be at least as
// large.
double max_difference(const matrix& A, const matrix& B) {
  double worst = 0.0;
  for (int c = 0; c < A.cols(); ++c)
    for (int r = 0; r < A.rows(); ++r)
      worst = std::max(
          worst, std::hypot(at(A, r, c).re - at(B, r, c).re, at(A, r, c).im - at(B, r, c).im));
  return worst;
}

// Adds real parts only, which is enough for a Hermitian matrix, whose diagonal is real. M must be
// square.
double trace(const matrix& M) {
  double t = 0.0;
  for (int i = 0; i < M.cols(); ++i) t += at(M, i, i).re;
  return t;
}

// m(r, c) should be u_r conj(u_c).
void expect_outer(const matrix& m, const std::vector<complex>& u, double tol, const char* what) {
  for (int c = 0; c < m.cols(); ++c)
    for (int r = 0; r < m.rows(); ++r) {
      const complex want = c_mult(u[r], c_conj(u[c]));
      EXPECT_NEAR(at(m, r, c).re, want.re, tol) << what << " (" << r << ", " << c << ")";
      EXPECT_NEAR(at(m, r, c).im, want.im, tol) << what << " (" << r << ", " << c << ")";
    }
}

TEST(DensityMatrices, AgreeWithThePlainLoopOrders) {
  std::mt19937 gen(3);
  // N = 0 is the one-node lattice, where the position matrices shrink to 1 x 1.
  for (int N : {0, 1, 3, 4}) {
    simulation ctx;
    make_lattice(ctx, N);
    random_state(ctx, gen, 0.8);
    const int n1 = ctx.lat.Nodes1D;
    matrix ref(n1, n1), refc(4, 4), e(4, 1), R(n1, n1);

    position_trace_2D(ctx, ctx.s1, N);
    literal_rho_c(ctx, refc, N);
    for (int k = 0; k < 16; ++k) {  // the same sums in the same order: bit for bit
      EXPECT_EQ(ctx.dens.rho_c.data()[k].re, refc.data()[k].re) << "N " << N << " element " << k;
      EXPECT_EQ(ctx.dens.rho_c.data()[k].im, refc.data()[k].im) << "N " << N << " element " << k;
    }
    rho_x(ctx.lat, ctx.s1, ctx.dens);
    literal_rho_x(ctx, ref);
    EXPECT_LT(max_difference(ctx.dens.X_p, ref), 1e-15) << "X_p, N " << N;
    rho_y(ctx.lat, ctx.s1, ctx.dens);
    literal_rho_y(ctx, ref);
    EXPECT_LT(max_difference(ctx.dens.Y_p, ref), 1e-15) << "Y_p, N " << N;
    const std::vector<complex> ev = random_unit(gen, 4);
    // A vector of length 1.7 rather than 1 makes any normalisation of e inside rho_x_coin show up
    // as a mismatch.
    for (int l = 0; l < 4; ++l) e.data()[l] = scaled(ev[l], 1.7);
    at(R, 0, 0) = {9, 9};  // fully rewritten
    rho_x_coin(ctx.lat, ctx.s1, R, e);
    literal_rho_x_coin(ctx, ref, e);
    EXPECT_LT(max_difference(R, ref), 1e-15) << "rho_x_coin, N " << N;
  }
}

TEST(DensityMatrices, TracesEqualTheTotalProbability) {
  std::mt19937 gen(8);
  simulation ctx;
  make_lattice(ctx, 3);
  // With a total of 0.37 instead of 1, a trace that had been normalised along the way would fail.
  random_state(ctx, gen, 0.37);
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  rho_y(ctx.lat, ctx.s1, ctx.dens);
  EXPECT_NEAR(trace(ctx.dens.rho_c), 0.37, 1e-15);
  EXPECT_NEAR(trace(ctx.dens.X_p), 0.37, 1e-15);
  EXPECT_NEAR(trace(ctx.dens.Y_p), 0.37, 1e-15);
  // Hermitian
  for (const matrix* m : {&ctx.dens.rho_c, &ctx.dens.X_p, &ctx.dens.Y_p})
    for (int r = 0; r < m->rows(); ++r)
      for (int c = 0; c < m->cols(); ++c) {
        // Equality is exact, and at r == c the second check forces the imaginary part to be zero.
        EXPECT_EQ(at(*m, r, c).re, at(*m, c, r).re);
        EXPECT_EQ(at(*m, r, c).im, -at(*m, c, r).im);
      }
}

TEST(DensityMatrices, SingleNode) {
  std::mt19937 gen(12);
  simulation ctx;
  make_lattice(ctx, 2);
  coin_vector c = random_coin(gen);
  for (complex& z : c) z = scaled(z, std::sqrt(0.6));  // squared norm 0.6
  add_at(ctx, 1, -2, c);
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  rho_y(ctx.lat, ctx.s1, ctx.dens);
  expect_outer(ctx.dens.rho_c, {c.begin(), c.end()}, 1e-16, "rho_c = c c^H");
  for (int r = 0; r < 5; ++r)
    for (int col = 0; col < 5; ++col) {
      // With N = 2, position 1 maps to index 1 + 2 = 3 and position -2 to index 0.
      const double x = (r == 3 && col == 3) ? 0.6 : 0.0;  // walker 1 at +1
      const double y = (r == 0 && col == 0) ? 0.6 : 0.0;  // walker 2 at -2
      EXPECT_NEAR(at(ctx.dens.X_p, r, col).re, x, 1e-15);
      EXPECT_EQ(at(ctx.dens.X_p, r, col).im, 0.0);
      EXPECT_NEAR(at(ctx.dens.Y_p, r, col).re, y, 1e-15);
      EXPECT_EQ(at(ctx.dens.Y_p, r, col).im, 0.0);
    }
}

TEST(DensityMatrices, ProductStateGivesTheOuterProductsOfItsFactors) {
  std::mt19937 gen(21);
  simulation ctx;
  make_lattice(ctx, 3);
  const std::vector<complex> f = random_unit(gen, 7), g = random_unit(gen, 7);
  const coin_vector c = random_coin(gen);
  product_state(ctx, f, g, c);
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  rho_y(ctx.lat, ctx.s1, ctx.dens);
  // f, g and c each have unit norm, so the two factors summed out contribute 1 and the remaining
  // one appears unscaled.
  expect_outer(ctx.dens.X_p, f, 1e-15, "X_p = f f^H");
  expect_outer(ctx.dens.Y_p, g, 1e-15, "Y_p = g g^H");
  expect_outer(ctx.dens.rho_c, {c.begin(), c.end()}, 1e-15, "rho_c = c c^H");

  // Projecting the coin on c itself leaves walker 1 in f; on a vector
  // orthogonal to c, nothing is left.
  matrix e(4, 1), R(7, 7);
  for (int l = 0; l < 4; ++l) e.data()[l] = c[l];
  rho_x_coin(ctx.lat, ctx.s1, R, e);
  expect_outer(R, f, 1e-15, "R for e = c");
  // e = (-conj c1, conj c0, -conj c3, conj c2) is orthogonal to c.
  e.data()[0] = c_mult({-1, 0}, c_conj(c[1]));
  e.data()[1] = c_conj(c[0]);
  e.data()[2] = c_mult({-1, 0}, c_conj(c[3]));
  e.data()[3] = c_conj(c[2]);
  // Now the sum of conj(e_l) c_l is -c1 c0 + c0 c1 - c3 c2 + c2 c3 = 0, so every projected
  // amplitude cancels to rounding.
  rho_x_coin(ctx.lat, ctx.s1, R, e);
  for (int k = 0; k < 49; ++k) EXPECT_NEAR(std::sqrt(c_abs_sq(R.data()[k])), 0.0, 1e-16);
}

TEST(DensityMatrices, ConditionalTraceIsTheCoinWeightOfTheProjection) {
  // tr R = e^H rho_c e; with e an eigenvector of rho_c over sqrt(lambda), 1.
  std::mt19937 gen(30);
  simulation ctx;
  make_lattice(ctx, 2);
  random_state(ctx, gen);
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  matrix e(4, 1), R(5, 5);
  const std::vector<complex> ev = random_unit(gen, 4);
  // The identity is quadratic in e on both sides, so it holds without a unit vector; length 0.9
  // puts a factor 0.81 on each.
  for (int l = 0; l < 4; ++l) e.data()[l] = scaled(ev[l], 0.9);
  complex ehre{};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      ehre =
          c_sum(ehre, c_mult(c_conj(e.data()[a]), c_mult(at(ctx.dens.rho_c, a, b), e.data()[b])));
  // ehre was built from ctx.dens.rho_c, so position_trace_2D has to run before that sum; R comes
  // straight from the amplitudes, which makes the two sides independent routes.
  rho_x_coin(ctx.lat, ctx.s1, R, e);
  EXPECT_NEAR(trace(R), ehre.re, 1e-15);
  EXPECT_NEAR(ehre.im, 0.0, 1e-15);
}

TEST(DensityMatrices, CoinTraceOverAnInnerSquareSkipsTheOuterNodes) {
  simulation ctx;
  make_lattice(ctx, 3);
  // Each node gets a coin state of its own, so each diagonal element of rho_c reports the
  // probability of exactly one node.
  add_at(ctx, 0, 0, {complex{0.6, 0}, {}, {}, {}});
  add_at(ctx, 1, -1, {complex{}, {0, 0.2}, {}, {}});
  add_at(ctx, 3, 0, {complex{}, {}, {0.5, 0}, {}});   // walker 1 at the edge
  add_at(ctx, 0, -3, {complex{}, {}, {}, {0.5, 0}});  // walker 2 at the edge
  // A bound of 2 keeps only nodes with both positions in -2 .. 2: (0, 0) gives 0.6^2 = 0.36 and
  // (1, -1) gives 0.2^2 = 0.04, while (3, 0) and (0, -3) each fail in one coordinate.
  position_trace_2D(ctx, ctx.s1, 2);
  EXPECT_DOUBLE_EQ(at(ctx.dens.rho_c, 0, 0).re, 0.36);
  EXPECT_DOUBLE_EQ(at(ctx.dens.rho_c, 1, 1).re, 0.04);
  EXPECT_EQ(at(ctx.dens.rho_c, 2, 2).re, 0.0);
  EXPECT_EQ(at(ctx.dens.rho_c, 3, 3).re, 0.0);
  // The full range brings the two edge nodes back, each with 0.5^2 = 0.25.
  position_trace_2D(ctx, ctx.s1, 3);
  EXPECT_DOUBLE_EQ(at(ctx.dens.rho_c, 2, 2).re, 0.25);
  EXPECT_DOUBLE_EQ(at(ctx.dens.rho_c, 3, 3).re, 0.25);
}

}  // namespace
}  // namespace duowalk
