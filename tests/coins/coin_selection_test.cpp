/*
 * Checks how a position's coin code becomes a matrix, and how impurities change the codes
 * beforehand. The base codes in pos_coin are copied to pos_coin_altered, coin_impurities
 * overwrites some of the copies with code 3, and the choose functions read the altered codes and
 * build into A_C for walker 1 or B_C for walker 2. The tests of the choose functions therefore set
 * pos_coin_altered directly, while those of the impurities start from pos_coin and copy first.
 * Draws are counted throughout, since all these steps share one random stream.
 */
#include "coins/coin_selection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "coins/coin_catalogue.h"
#include "coins/coin_kinds.h"
#include "support/lattice_fixture.h"

namespace duowalk {
namespace {

using cx = std::complex<double>;
using testing::new_lattice;
using testing::rand_draws_used;

cx el(const matrix& M, int r, int c) { return {at(M, r, c).re, at(M, r, c).im}; }

void fill(matrix& M, cx a00, cx a01, cx a10, cx a11) {
  at(M, 0, 0) = {a00.real(), a00.imag()};
  at(M, 0, 1) = {a01.real(), a01.imag()};
  at(M, 1, 0) = {a10.real(), a10.imag()};
  at(M, 1, 1) = {a11.real(), a11.imag()};
}

// Rows of length 1 that are orthogonal to each other are enough to make a square matrix unitary.
bool unitary(const matrix& M) {
  const cx a = el(M, 0, 0), b = el(M, 0, 1), c = el(M, 1, 0), d = el(M, 1, 1);
  return std::abs(std::norm(a) + std::norm(b) - 1) < 1e-14 &&
         std::abs(std::norm(c) + std::norm(d) - 1) < 1e-14 &&
         std::abs(a * std::conj(c) + b * std::conj(d)) < 1e-14;
}

// Each code builds its coin into a scratch matrix that may hold anything.
TEST(ChooseCoin, BuildsTheCoinOfEachCode) {
  const double h = 1.0 / std::sqrt(2.0);
  // The two per-step coins differ, so a walker that took the other's would be noticed. Both are
  // unitary: a row of s1 has 0.36 + 0.64 = 1, and s2 is diag(i, -1).
  const cx s1[4] = {{0.6, 0.0}, {0.0, 0.8}, {0.0, 0.8}, {0.6, 0.0}};
  const cx s2[4] = {{0.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}, {-1.0, 0.0}};
  struct Case {
    int code;
    cx v[4];  // (0,0) (0,1) (1,0) (1,1) for walker 1; walker 2 differs for code 5
    int draws;
  } cases[] = {
      {-2, {1, 0, 0, 1}, 0},
      {-1, {0, 1, 1, 0}, 0},
      {0, {h, h, h, -h}, 0},
      {1, {0, 1, 1, 0}, 0},
      {2, {0, 0, 0, 0}, 0},
      {code_of(coin_kinds().back().kind) + 1, {0, 0, 0, 0}, 0},  // codes of no kind: zero
      {code_of(coin_kinds().front().kind) - 1, {0, 0, 0, 0}, 0},
      {4, {1, 0, 0, -1}, 3},  // all-zero range record: diag(1, -1)
      {5, {s1[0], s1[1], s1[2], s1[3]}, 0},
  };
  for (int walker : {1, 2}) {
    for (const Case& c : cases) {
      auto ctx = new_lattice(2);
      // With all bounds 0 the three angles are 0 whatever is drawn, so code 4 has a known result
      // although it still takes three numbers.
      ctx->coins.range1.assign(5, angle_bounds{});
      ctx->coins.range2.assign(5, angle_bounds{});
      fill(ctx->coins.randomt_1, s1[0], s1[1], s1[2], s1[3]);
      fill(ctx->coins.randomt_2, s2[0], s2[1], s2[2], s2[3]);
      const int k = 3;
      ctx->coins.pos_coin_altered[k] =
          walker == 1 ? std::array<int, 2>{c.code, 8} : std::array<int, 2>{8, c.code};
      matrix& M = walker == 1 ? ctx->coins.A_C : ctx->coins.B_C;
      // An element the build failed to write would keep 5 + 5i; the zero coin too has to write its
      // zeros.
      fill(M, {5, 5}, {5, 5}, {5, 5}, {5, 5});
      const int used = rand_draws_used(ctx->rng, 3, [&] {
        if (walker == 1)
          choose_coin_walker_1(ctx->coins, ctx->rng, k);
        else
          choose_coin_walker_2(ctx->coins, ctx->rng, k);
      });
      EXPECT_EQ(used, c.draws) << "walker " << walker << " code " << c.code;
      const cx* want = c.code == 5 && walker == 2 ? s2 : c.v;
      const cx got[4] = {el(M, 0, 0), el(M, 0, 1), el(M, 1, 0), el(M, 1, 1)};
      for (int e = 0; e < 4; ++e)
        EXPECT_LT(std::abs(got[e] - want[e]), 1e-15)
            << "walker " << walker << " code " << c.code << " element " << e;
    }
  }
}

TEST(ChooseCoin, RandomCodeDrawsAFreshUnitaryEachCall) {
  auto ctx = new_lattice(2);
  ctx->coins.pos_coin_altered[1] = {3, 3};
  EXPECT_EQ(rand_draws_used(ctx->rng, 6, [&] { choose_coin_walker_1(ctx->coins, ctx->rng, 1); }),
            3);
  EXPECT_TRUE(unitary(ctx->coins.A_C));
  const cx first = el(ctx->coins.A_C, 0, 0);
  // The stream is not reseeded here, so walker 2's coin comes from the numbers after walker 1's
  // and must differ.
  choose_coin_walker_2(ctx->coins, ctx->rng, 1);
  EXPECT_TRUE(unitary(ctx->coins.B_C));
  EXPECT_NE(el(ctx->coins.B_C, 0, 0), first);
}

// Impurities take their numbers walker 1 before walker 2 at each interior
// position (different_line 1), or one per position deciding both walkers.
TEST(CoinImpurities, MarksFollowTheDrawStream) {
  for (int line : {0, 1, 2}) {
    for (int N : {0, 1, 3, 5}) {
      auto ctx = new_lattice(N);
      ctx->desc.different_line = static_cast<line_mode>(line);
      ctx->desc.walker1.impurity_rate = 0.5;
      ctx->desc.walker2.impurity_rate = line == 1 ? 0.3 : 0.0;  // unused unless line 1
      // Walker 1's base codes run -1, 0, 1, -1, ... and walker 2's are 5. None is 3, so each mark
      // is visible.
      for (int k = 0; k <= 2 * N; ++k) ctx->coins.pos_coin[k] = {k % 3 - 1, 5};
      const unsigned seed = 90 + N;
      random_stream ref(seed);
      // 4 N + 2 numbers are enough, since at most 2 (2 N - 1) are used: for N = 3, 10 of 14.
      std::vector<double> r(4 * N + 2);
      for (double& v : r) v = random_0_1(ref);
      // The copy has to come first, as it would wipe out marks made before it.
      copy_position_coin(ctx->coins);
      const int used = rand_draws_used(
          ctx->rng, seed, [&] { coin_impurities(ctx->lat, ctx->desc, ctx->coins, ctx->rng); });
      EXPECT_EQ(used, N == 0 ? 0 : (line == 1 ? 2 * (2 * N - 1) : 2 * N - 1))
          << "line " << line << " N " << N;
      int d = 0;
      for (int k = 0; k <= 2 * N; ++k) {
        std::array<int, 2> want = ctx->coins.pos_coin[k];
        if (k > 0 && k < 2 * N) {
          if (line == 1) {
            // A number is used up whether or not it leads to a mark, so d moves on in both cases.
            if (r[d++] < 0.5) want[0] = 3;
            if (r[d++] < 0.3) want[1] = 3;
          } else if (r[d++] < 0.5) {
            want = {3, 3};
          }
        }
        EXPECT_EQ(ctx->coins.pos_coin_altered[k], want)
            << "line " << line << " N " << N << " k " << k;
      }
    }
  }
}

TEST(CoinImpurities, RatesZeroAndOne) {
  for (int line : {0, 1}) {
    auto ctx = new_lattice(4);
    ctx->desc.different_line = static_cast<line_mode>(line);
    for (int k = 0; k < 9; ++k) ctx->coins.pos_coin[k] = {-1, 4};
    ctx->rng.seed(12);
    copy_position_coin(ctx->coins);
    coin_impurities(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
    // A number is never below a rate of 0, so no code changes.
    EXPECT_EQ(ctx->coins.pos_coin_altered, ctx->coins.pos_coin) << "rate 0, line " << line;

    ctx->desc.walker1.impurity_rate = 1.0;
    ctx->desc.walker2.impurity_rate = 1.0;
    copy_position_coin(ctx->coins);
    coin_impurities(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
    for (int k = 0; k < 9; ++k) {
      const std::array<int, 2> want =
          k == 0 || k == 8 ? std::array<int, 2>{-1, 4} : std::array<int, 2>{3, 3};
      EXPECT_EQ(ctx->coins.pos_coin_altered[k], want) << "rate 1, line " << line << " k " << k;
    }
    // The next step starts again from the base codes.
    copy_position_coin(ctx->coins);
    // The marks of the step before are gone, so impurities do not pile up from step to step.
    EXPECT_EQ(ctx->coins.pos_coin_altered, ctx->coins.pos_coin);
  }
}

}  // namespace
}  // namespace duowalk
