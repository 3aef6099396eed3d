#include "topology/reflect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "coins/joint_coin.h"
#include "support/lattice_fixture.h"
#include "topology/shift_table.h"
#include "model/lattice.h"

namespace duowalk {
namespace {

using testing::new_lattice;

TEST(ReflectingEnds, MarkOnlyTheEndSitesOfTheirWalker) {
  auto ctx = new_lattice(3);
  for (auto& p : ctx->coins.pos_coin) p = {4, 5};
  reflect_i(ctx->lat, ctx->coins);
  for (int k = 0; k <= 6; ++k) {
    EXPECT_EQ(ctx->coins.pos_coin[k][0], k == 0 || k == 6 ? -1 : 4) << "k " << k;
    EXPECT_EQ(ctx->coins.pos_coin[k][1], 5) << "k " << k;
  }
  reflect_j(ctx->lat, ctx->coins);
  EXPECT_EQ(ctx->coins.pos_coin[0][1], -1);
  EXPECT_EQ(ctx->coins.pos_coin[6][1], -1);
  EXPECT_EQ(ctx->coins.pos_coin[3][1], 5);
}

// One coin-and-shift step with the working table equal to the closed one.
void coin_and_shift(simulation& ctx, state& cur, state& tmp) {
  copy_shift_cond(ctx.lat, ctx.shifts);
  prepare_coins(ctx.lat, ctx.desc, ctx.coins, ctx.rng);
  apply_joint_coin(ctx.lat, ctx.coins, cur, tmp);
  for (int a = 0; a < ctx.lat.Nodes; ++a) {
    const int* row = shift_row(ctx.shifts.shift_cond_altered, a);
    for (int k = 0; k < 4; ++k) amplitude(cur, row[2 * k], row[2 * k + 1]) = amplitude(tmp, a, k);
  }
}

// Node holding the one nonzero amplitude of a state that is a single slot.
int occupied_node(const simulation& ctx, const state& s) {
  int found = -1;
  for (int n = 0; n < ctx.lat.Nodes; ++n)
    for (int k = 0; k < 4; ++k)
      if (c_abs_sq(amplitude(s, n, k)) > 0.5) found = n;
  return found;
}

// Identity coins inside, reflecting ends for walker 1 only: walker 1 bounces
// between -N and N and never takes its closing link; walker 2 goes round.
TEST(ReflectingEnds, WalkerBouncesInsteadOfCrossingTheClosingLink) {
  const int N = 3;
  auto ctx = new_lattice(N);
  ctx->desc.different_line = line_mode::separate;
  for (auto& p : ctx->coins.pos_coin) p = {-2, -2};
  reflect_i(ctx->lat, ctx->coins);
  state cur = initialize_state(ctx->lat), tmp = initialize_state(ctx->lat);
  amplitude(cur, biject(ctx->lat, 0, 0), 0) = complex{1.0, 0.0};
  int pos[2], prev[2];
  bijinv(ctx->lat, prev, biject(ctx->lat, 0, 0));
  bool reached_top = false, reached_bottom = false, walker2_wrapped = false;
  for (int t = 0; t < 4 * (2 * N + 1); ++t) {
    coin_and_shift(*ctx, cur, tmp);
    const int n = occupied_node(*ctx, cur);
    ASSERT_GE(n, 0);
    bijinv(ctx->lat, pos, n);
    ASSERT_EQ(std::abs(pos[0] - prev[0]), 1) << "walker 1 jumped at step " << t;
    reached_top |= pos[0] == N;
    reached_bottom |= pos[0] == -N;
    walker2_wrapped |= std::abs(pos[1] - prev[1]) == 2 * N;
    prev[0] = pos[0];
    prev[1] = pos[1];
  }
  EXPECT_TRUE(reached_top);
  EXPECT_TRUE(reached_bottom);
  EXPECT_TRUE(walker2_wrapped);
}

// Amplitude at +N moving toward -1 is flipped outward: it crosses to -N,
// is flipped again and crosses back, alternating every step.
TEST(ReflectingEnds, AmplitudeAtAnEndMovingInwardAlternatesBetweenTheEnds) {
  const int N = 2;
  auto ctx = new_lattice(N);
  ctx->desc.different_line = line_mode::separate;
  for (auto& p : ctx->coins.pos_coin) p = {0, -2};
  reflect_i(ctx->lat, ctx->coins);
  state cur = initialize_state(ctx->lat), tmp = initialize_state(ctx->lat);
  amplitude(cur, biject(ctx->lat, N, 0), 2) = complex{0.0, 1.0};  // walker 1 component 1
  for (int t = 1; t <= 6; ++t) {
    coin_and_shift(*ctx, cur, tmp);
    int pos[2];
    bijinv(ctx->lat, pos, occupied_node(*ctx, cur));
    EXPECT_EQ(pos[0], t % 2 == 1 ? -N : N) << "step " << t;
  }
}

// On a shared line walker 2 meets walker 1's coins, so rf1 reflects both
// walkers and rf2 has no effect.
TEST(ReflectingEnds, SharedLineUsesWalkerOnesEnds) {
  auto ctx = new_lattice(2);
  ctx->desc.different_line = line_mode::shared;
  reflect_j(ctx->lat, ctx->coins);
  prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
  EXPECT_NEAR(at(ctx->coins.coins_w2[0], 0, 0).re, 1.0 / std::sqrt(2.0), 1e-15);  // still Hadamard
  reflect_i(ctx->lat, ctx->coins);
  prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
  for (int k : {0, 4}) {
    EXPECT_EQ(at(ctx->coins.coins_w2[k], 0, 0).re, 0.0);
    EXPECT_EQ(at(ctx->coins.coins_w2[k], 0, 1).re, 1.0);
    EXPECT_EQ(at(ctx->coins.coins_w2[k], 1, 0).re, 1.0);
  }
}

}  // namespace
}  // namespace duowalk
