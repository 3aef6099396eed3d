/*
 * Checks the builders of the 2 x 2 coins of one walker and the random helpers. Fixed coins are
 * compared with literal values, three-angle coins with a closed form written out here in
 * std::complex, so that the program's own arithmetic is not its own judge. For the random coins a
 * second stream with the same seed is drawn by hand; its numbers give the angles the built coin
 * must have. The number of draws is checked as well, because a builder that took more or fewer
 * would shift the numbers drawn after it.
 */
#include "coins/coin_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "support/lattice_fixture.h"
#include "literal/coins.h"

namespace duowalk {
namespace {

using cx = std::complex<double>;
using testing::new_lattice;
using testing::rand_draws_used;

cx el(const matrix& M, int r, int c) { return {at(M, r, c).re, at(M, r, c).im}; }

// U(theta, phi, psi) from its closed form, independently of the program's.
void expect_three_angle(const matrix& M, double theta, double phi, double psi, double tol) {
  // The phases cancel in both products of the determinant, which is -cos^2 - sin^2 = -1. At three
  // zero angles the form is diag(1, -1), not the identity.
  const cx i(0, 1);
  const cx want[2][2] = {
      {std::exp(i * psi) * std::cos(theta), std::exp(i * phi) * std::sin(theta)},
      {std::exp(-i * phi) * std::sin(theta), -std::exp(-i * psi) * std::cos(theta)}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_LT(std::abs(el(M, r, c) - want[r][c]), tol) << r << c;
}

struct coin_2x2 {
  simulation ctx;
  matrix M{2, 2};
};

TEST(FixedCoins, HadamardGroverAndFlipValues) {
  const double h = 1.0 / std::sqrt(2.0);
  struct Case {
    const char* name;
    void (*build)(matrix&);
    double v[2][2];
  } cases[] = {
      {"Hadamard1D", Hadamard1D, {{h, h}, {h, -h}}},
      {"Grover1D", Grover1D, {{0, 1}, {1, 0}}},
      {"reflect_coin_1D", reflect_coin_1D, {{0, 1}, {1, 0}}},
  };
  for (const Case& c : cases) {
    coin_2x2 m;
    c.build(m.M);
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 2; ++col) {
        // Compared exactly: h must round to the same double here and in the builder.
        EXPECT_EQ(at(m.M, r, col).re, c.v[r][col]) << c.name << " " << r << col;
        EXPECT_EQ(at(m.M, r, col).im, 0.0) << c.name << " " << r << col;
      }
  }
  coin_2x2 f;
  for (int e = 0; e < 4; ++e) f.M.data()[e].im = 3.0;
  reflect_coin_1D(f.M);  // the flip also clears imaginary parts
  for (int e = 0; e < 4; ++e) EXPECT_EQ(f.M.data()[e].im, 0.0);
}

TEST(ThreeAngleCoin, UnitaryWithDeterminantMinusOneForAnyAngles) {
  random_stream rng(2024);
  for (int trial = 0; trial < 200; ++trial) {
    // Each angle lies in -10 .. 10, so negative angles and angles beyond a full turn are met; a
    // draw of 0.1 gives -8.
    const double theta = (random_0_1(rng) - 0.5) * 20, phi = (random_0_1(rng) - 0.5) * 20,
                 psi = (random_0_1(rng) - 0.5) * 20;
    coin_2x2 m;
    three_angle_coin(m.M, theta, phi, psi);
    expect_three_angle(m.M, theta, phi, psi, 1e-15);
    const cx a = el(m.M, 0, 0), b = el(m.M, 0, 1), c = el(m.M, 1, 0), d = el(m.M, 1, 1);
    EXPECT_NEAR(std::norm(a) + std::norm(b), 1.0, 1e-14);
    EXPECT_NEAR(std::norm(c) + std::norm(d), 1.0, 1e-14);
    EXPECT_LT(std::abs(a * std::conj(c) + b * std::conj(d)), 1e-14);  // rows orthogonal
    EXPECT_LT(std::abs(a * d - b * c - cx(-1, 0)), 1e-14);
  }
}

// Fully random coin: psi, phi, theta from three successive draws, each r pi / 2.
TEST(RandomCoin, DrawsPsiThenPhiThenTheta) {
  for (unsigned seed : {1u, 9u, 123u}) {
    random_stream ref(seed), rng;
    // The declarators are evaluated from left to right, so r1 is the first number of the stream
    // and belongs to psi, r3 to theta.
    const double r1 = random_0_1(ref), r2 = random_0_1(ref), r3 = random_0_1(ref);
    coin_2x2 m;
    EXPECT_EQ(rand_draws_used(rng, seed, [&] { random_matrix_1D(rng, m.M); }), 3);
    expect_three_angle(m.M, r3 * pi / 2, r2 * pi / 2, r1 * pi / 2, 1e-15);
  }
}

// The four ranged coins: theta, phi, psi drawn in that order, each from the
// record of the routine's own table.
TEST(RangedCoin, DrawsThetaPhiPsiFromItsOwnRecord) {
  auto ctx = new_lattice(2);
  const angle_bounds rec = {0.1, 1.3, -0.5, 0.9, 2.0, 0.4};  // last pair reversed
  // Equal bounds of 9 turn each angle into 9, so a coin built from a wrong table or position would
  // not match the one expected from rec.
  const angle_bounds other = {9, 9, 9, 9, 9, 9};
  struct Case {
    const char* name;
    std::vector<angle_bounds>* table;
    int k;
    void (*draw)(const coin_tables&, random_stream&, int, matrix&);
  } cases[] = {
      {"1D_21", &ctx->coins.range1, 3, random_matrix_1D_21},
      {"1D_22", &ctx->coins.range2, 1, random_matrix_1D_22},
      {"1D_31", &ctx->coins.range1_fixed, 0, random_matrix_1D_31},
      {"1D_32", &ctx->coins.range2_fixed, 0, random_matrix_1D_32},
  };
  for (const Case& c : cases) {
    // All four tables are refilled for each case, which also removes the rec that the case before
    // put into its table.
    ctx->coins.range1.assign(5, other);
    ctx->coins.range2.assign(5, other);
    ctx->coins.range1_fixed.assign(1, other);
    ctx->coins.range2_fixed.assign(1, other);
    (*c.table)[c.k] = rec;
    const unsigned seed = 31;
    random_stream ref(seed);
    const double r1 = random_0_1(ref), r2 = random_0_1(ref), r3 = random_0_1(ref);
    coin_2x2 m;
    EXPECT_EQ(rand_draws_used(ctx->rng, seed, [&] { c.draw(ctx->coins, ctx->rng, c.k, m.M); }), 3)
        << c.name;
    SCOPED_TRACE(c.name);
    // An angle is low + r (high - low). The reversed psi pair needs no swap: r = 0.25 gives 2.0 -
    // 0.4 = 1.6, still between its bounds.
    expect_three_angle(m.M, 0.1 + r1 * 1.2, -0.5 + r2 * 1.4, 2.0 + r3 * (0.4 - 2.0), 1e-15);
  }
}

TEST(RangedCoin, PinnedRecordsGiveKnownCoinsAndStillDraw) {
  auto ctx = new_lattice(1);
  const double q = pi / 4, h = 1.0 / std::sqrt(2.0);
  struct Case {
    angle_bounds rec;
    double v[2][2];
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, {{1, 0}, {0, -1}}},
      {{q, q, 0, 0, 0, 0}, {{h, h}, {h, -h}}},
  };
  for (const Case& c : cases) {
    ctx->coins.range1.assign(3, c.rec);
    for (unsigned seed : {4u, 5u}) {
      coin_2x2 m;
      // Equal bounds leave nothing to choose, yet three numbers must be taken, so that pinning a
      // coin does not change what the rest of the walk draws.
      EXPECT_EQ(rand_draws_used(ctx->rng, seed,
                                [&] { random_matrix_1D_21(ctx->coins, ctx->rng, 2, m.M); }),
                3);
      for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col) {
          EXPECT_NEAR(at(m.M, r, col).re, c.v[r][col], 1e-15);
          EXPECT_NEAR(at(m.M, r, col).im, 0.0, 1e-15);
        }
    }
  }
}

TEST(RandomSource, UnusedHelpersFollowTheGeneratorStream) {
  auto ctx = new_lattice(2);
  random_stream ref(17);
  const int a = ref.next(), b = ref.next(), c = ref.next();
  ctx->rng.seed(17);
  EXPECT_EQ(random_0_1(ctx->rng), a / 2147483647.0);
  // The factor is the number of nodes: N = 2 gives 5 x 5 = 25.
  EXPECT_EQ(random_0_Nodes(ctx->lat, ctx->rng), b / 2147483647.0 * 25.0);
  // Reseeding goes back to a and b: random_01_1 takes the size from the first number and the sign
  // from the second, negative below one half.
  ctx->rng.seed(17);
  const double x = a / 2147483647.0, y = b / 2147483647.0;
  EXPECT_EQ(random_01_1(ctx->rng), y < 0.5 ? -x : x);
  // The third number comes next, so random_01_1 took exactly two.
  EXPECT_EQ(ctx->rng.next(), c);
}

}  // namespace
}  // namespace duowalk
