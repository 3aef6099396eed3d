#include "walk/step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <vector>

#include "../support/random_walk.h"
#include "coins/coin_catalogue.h"
#include "walk/creation.h"
#include "topology/cycle.h"
#include "model/reach.h"
#include "model/lattice.h"
#include "model/state.h"
#include "literal/observables.h"
#include "literal/walk.h"

namespace duowalk {
namespace {

using cplx = std::complex<double>;

void make_lattice(simulation& ctx, int N, int instants) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = instants;
  initialize_global_variables(ctx);
  circ(ctx.lat, ctx.shifts);
}

void set_codes(simulation& ctx, int code1, int code2) {
  for (auto& pair : ctx.coins.pos_coin) pair = {code1, code2};
}

// A plain single-walker coined walk on a cycle of 2N + 1 sites: component 0
// moves toward +1, component 1 toward -1.
struct line_walk {
  int N;
  std::vector<std::array<cplx, 2>> psi;  // psi[x + N][c]
  explicit line_walk(int n) : N(n), psi(2 * n + 1, {cplx{}, cplx{}}) {}
  void step(const std::array<std::array<cplx, 2>, 2>& U) {
    const int L = 2 * N + 1;
    std::vector<std::array<cplx, 2>> next(L, {cplx{}, cplx{}});
    for (int k = 0; k < L; ++k) {
      const cplx a = U[0][0] * psi[k][0] + U[0][1] * psi[k][1];
      const cplx b = U[1][0] * psi[k][0] + U[1][1] * psi[k][1];
      next[(k + 1) % L][0] = a;
      next[(k - 1 + L) % L][1] = b;
    }
    psi = next;
  }
};

const std::array<std::array<cplx, 2>, 2> hadamard = {
    {{1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}, {1 / std::sqrt(2.0), -1 / std::sqrt(2.0)}}};

TEST(Step, IndependentHadamardWalkersStayAProductOfLineWalks) {
  const int N = 4;
  simulation ctx;
  make_lattice(ctx, N, 1);
  ctx.desc.different_line = line_mode::separate;
  set_codes(ctx, 0, 0);
  // walker 1: (|0> + i|1>)/sqrt2 at 0; walker 2: |0> at -1 and |1> at 2, weights 0.6 / 0.8
  line_walk w1(N), w2(N);
  w1.psi[N][0] = 1 / std::sqrt(2.0);
  w1.psi[N][1] = cplx(0, 1 / std::sqrt(2.0));
  w2.psi[N - 1][0] = 0.6;
  w2.psi[N + 2][1] = 0.8;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j)
      for (int c1 = 0; c1 < 2; ++c1)
        for (int c2 = 0; c2 < 2; ++c2) {
          const cplx v = w1.psi[i + N][c1] * w2.psi[j + N][c2];
          amplitude(ctx.s1, biject(ctx.lat, i, j), 2 * c1 + c2) = {v.real(), v.imag()};
        }
  for (int t = 1; t <= 12; ++t) {  // long enough to wrap round the cycle
    step(ctx, ctx.s1, ctx.s2);
    w1.step(hadamard);
    w2.step(hadamard);
    for (int i = -N; i <= N; ++i)
      for (int j = -N; j <= N; ++j)
        for (int k = 0; k < 4; ++k) {
          const cplx expect = w1.psi[i + N][k / 2] * w2.psi[j + N][k % 2];
          const complex got = amplitude(ctx.s1, biject(ctx.lat, i, j), k);
          ASSERT_NEAR(got.re, expect.real(), 1e-12) << "t=" << t;
          ASSERT_NEAR(got.im, expect.imag(), 1e-12) << "t=" << t;
        }
  }
}

TEST(Step, HadamardWalkFromCoinZeroMatchesHandComputedValues) {
  // One walker from |0> at the origin: P after 3 steps is 1/8, 5/8, 1/8, 1/8
  // at 3, 1, -1, -3; two such walkers on separate lines give the product.
  simulation ctx;
  make_lattice(ctx, 4, 1);
  ctx.desc.different_line = line_mode::separate;
  set_codes(ctx, 0, 0);
  amplitude(ctx.s1, biject(ctx.lat, 0, 0), 0) = {1.0, 0.0};
  for (int t = 0; t < 3; ++t) step(ctx, ctx.s1, ctx.s2);
  const double p[9] = {0, 1.0 / 8, 0, 1.0 / 8, 0, 5.0 / 8, 0, 1.0 / 8, 0};  // x = -4..4
  sum_prop_pos(ctx, ctx.s1);
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j)
      EXPECT_NEAR(ctx.dist.P[biject(ctx.lat, i, j)], p[i + 4] * p[j + 4], 1e-15) << i << "," << j;
}

TEST(Step, IdentityCoinsOnlyShiftRoundTheTorus) {
  const int N = 2;
  simulation ctx;
  make_lattice(ctx, N, 1);
  set_codes(ctx, -2, -2);
  amplitude(ctx.s1, biject(ctx.lat, 0, 0), 1) = {0.0, 1.0};  // walker 1 +1, walker 2 -1
  for (int t = 1; t <= 2 * N + 1; ++t) {
    step(ctx, ctx.s1, ctx.s2);
    const int i = wrap(ctx.lat, t > N ? t - (2 * N + 1) : t);
    const int j = wrap(ctx.lat, -t < -N ? -t + (2 * N + 1) : -t);
    EXPECT_EQ(amplitude(ctx.s1, biject(ctx.lat, i, j), 1).im, 1.0) << "t=" << t;
    EXPECT_DOUBLE_EQ(prob_test(ctx.s1), 1.0);
  }
  EXPECT_EQ(amplitude(ctx.s1, biject(ctx.lat, 0, 0), 1).im, 1.0);
}

// A simulation with random coin kinds, defects and state, made the same way for
// every seed so that two of them can be compared step by step.
void random_walk_setup(simulation& ctx, unsigned seed, int N, bool adjacent_links) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  make_lattice(ctx, N, 1);
  ctx.desc.different_line = static_cast<line_mode>(static_cast<int>(gen() % 2));
  const int codes[] = {-2, -1, 0, 1, 3, 4, 5};
  for (int k = 0; k < ctx.lat.Nodes1D; ++k)
    ctx.coins.pos_coin[k] = {codes[gen() % 7], codes[gen() % 7]};
  ctx.coins.range1.assign(ctx.lat.Nodes1D, angle_bounds{0.1, 0.7, -0.5, 0.5, 0.0, 1.0});
  ctx.coins.range2.assign(ctx.lat.Nodes1D, angle_bounds{0.3, 0.9, 0.0, 2.0, -1.0, 0.2});
  ctx.desc.walker1.per_step_coin = ctx.desc.walker2.per_step_coin = true;
  ctx.coins.range1_fixed.assign(1, angle_bounds{0.0, 1.5, 0.0, 3.0, 0.0, 3.0});
  ctx.coins.range2_fixed.assign(1, angle_bounds{0.2, 1.2, 1.0, 2.0, 0.0, 0.5});
  ctx.desc.walker1.impurity_rate = 0.2;
  ctx.desc.walker2.impurity_rate = 0.3;
  ctx.desc.walker1.link_rate = 0.25;
  ctx.desc.walker2.link_rate = 0.25;
  ctx.shifts.ib.assign(ctx.lat.Nodes1D, 0);
  ctx.shifts.jb.assign(ctx.lat.Nodes1D, 0);
  if (adjacent_links) {  // two broken links of walker 1 sharing site 0, every step
    ctx.shifts.ib[-1 + N] = 1;
    ctx.shifts.ib[0 + N] = 1;
  }
  for (complex& a : ctx.s1.amp) a = {u(gen), u(gen)};
}

TEST(Step, FastStepEqualsLiteralStepWithEveryDefect) {
  for (unsigned seed = 1; seed <= 12; ++seed)
    for (int N : {1, 2, 3, 5}) {
      const bool adjacent = seed % 3 == 0 && N >= 3;
      simulation fast, literal;
      random_walk_setup(fast, seed, N, adjacent);
      random_walk_setup(literal, seed, N, adjacent);
      fast.rng.seed(seed);
      for (int t = 0; t < 6; ++t) step(fast, fast.s1, fast.s2);
      const int next_fast = fast.rng.next();
      literal.rng.seed(seed);
      for (int t = 0; t < 6; ++t) step_literal(literal, literal.s1, literal.s2);
      const int next_literal = literal.rng.next();
      EXPECT_EQ(next_fast, next_literal) << "random stream out of step, seed " << seed;
      for (std::size_t e = 0; e < fast.s1.amp.size(); ++e) {
        ASSERT_NEAR(fast.s1.amp[e].re, literal.s1.amp[e].re, 1e-12) << seed << " N=" << N;
        ASSERT_NEAR(fast.s1.amp[e].im, literal.s1.amp[e].im, 1e-12) << seed << " N=" << N;
      }
    }
}

// Two broken links of walker 1 meeting at one site send two moves into one
// slot: the step then visits only the box within two sites of the reach
// (and the spare buffer's). From a few sites and until the walk has wrapped
// round the cycles, the two links on two steps out of three, and the state
// put back on one site at t = 20 (the spare buffer still holding the wide
// state), against the literal step over the whole lattice.
TEST(Step, MovesIntoOneSlotGiveTheLiteralStepFromAFewSites) {
  testing::walk_defects defects;
  defects.adjacent_links = true;
  for (const auto& start :
       std::vector<std::vector<std::array<int, 2>>>{{{0, 0}}, {{-14, 3}, {5, 15}}, {{15, -15}}}) {
    simulation fast, literal;
    testing::random_walk(fast, 15, 2, {0, 1}, defects, start, 3);
    testing::random_walk(literal, 15, 2, {0, 1}, defects, start, 3);
    for (int t = 1; t <= 40; ++t) {
      for (simulation* c : {&fast, &literal}) {
        c->shifts.ib[-1 + 15] = c->shifts.ib[0 + 15] = t % 3 != 0;
        if (t != 20) continue;
        for (complex& a : c->s1.amp) a = complex{};
        amplitude(c->s1, biject(c->lat, 4, -2), 3) = {1.0, 0.0};
        forget_reach(c->s1);
      }
      fast.rng.seed(t);
      step(fast, fast.s1, fast.s2);
      literal.rng.seed(t);
      step_literal(literal, literal.s1, literal.s2);
      ASSERT_EQ(fast.shifts.shift_is_permutation, t % 3 == 0);
      for (std::size_t e = 0; e < fast.s1.amp.size(); ++e) {
        ASSERT_NEAR(fast.s1.amp[e].re, literal.s1.amp[e].re, 1e-13) << "t " << t << " slot " << e;
        ASSERT_NEAR(fast.s1.amp[e].im, literal.s1.amp[e].im, 1e-13) << "t " << t << " slot " << e;
      }
    }
  }
}

TEST(Step, RealCoinsTakeTheirOwnPathWithTheSameResult) {
  // Only real coins (identity, flip, Hadamard, Grover, zero): the step uses
  // its real-coefficient kernel, with and without broken links.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    simulation fast, literal;
    for (simulation* c : {&fast, &literal}) {
      random_walk_setup(*c, seed, 4, false);
      c->desc.walker1.per_step_coin = c->desc.walker2.per_step_coin = 0;
      c->desc.walker1.impurity_rate = c->desc.walker2.impurity_rate = 0.0;
      c->desc.walker1.link_rate = c->desc.walker2.link_rate = seed % 2 == 0 ? 0.0 : 0.3;
      const int codes[] = {-2, -1, 0, 1, 2, 0, 0};
      for (int k = 0; k < c->lat.Nodes1D; ++k)
        c->coins.pos_coin[k] = {codes[(k * 3 + seed) % 7], codes[(k * 5 + 2 * seed) % 7]};
    }
    fast.rng.seed(seed);
    for (int t = 0; t < 7; ++t) step(fast, fast.s1, fast.s2);
    literal.rng.seed(seed);
    for (int t = 0; t < 7; ++t) step_literal(literal, literal.s1, literal.s2);
    for (std::size_t e = 0; e < fast.s1.amp.size(); ++e) {
      ASSERT_NEAR(fast.s1.amp[e].re, literal.s1.amp[e].re, 1e-13) << seed;
      ASSERT_NEAR(fast.s1.amp[e].im, literal.s1.amp[e].im, 1e-13) << seed;
    }
  }
}

// The coins a step keeps from the steps before (built once, and held in the
// kernel's layout) follow every change of the codes and the per-step coins
// between steps: each step equals, bit for bit, the same step on a fresh
// simulation given the state and the codes. The changes go from real coins to
// real ones, to complex ones (a per-step coin with imaginary entries) and back.
TEST(Step, KeptCoinsFollowTheCodesFromStepToStep) {
  const int N = 5;
  void (*codes_before_step[])(simulation&) = {
      [](simulation&) {},
      [](simulation& c) {
        c.coins.pos_coin[3] = {1, 0};
      },
      [](simulation& c) {
        c.coins.pos_coin[6] = {5, 0};
        at(c.coins.randomt_1, 0, 0) = {0.6, 0.0};
        at(c.coins.randomt_1, 0, 1) = {0.0, 0.8};
        at(c.coins.randomt_1, 1, 0) = {0.0, 0.8};
        at(c.coins.randomt_1, 1, 1) = {0.6, 0.0};
      },
      [](simulation& c) {
        at(c.coins.randomt_1, 1, 1) = {-0.6, 0.0};
      },
      [](simulation& c) {
        c.coins.pos_coin[6] = c.coins.pos_coin[3] = {0, 0};
      },
  };
  simulation kept;
  make_lattice(kept, N, 2);
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (complex& a : kept.s1.amp) a = {u(gen), u(gen)};
  forget_reach(kept.s1);
  std::vector<void (*)(simulation&)> so_far;
  for (auto change : codes_before_step) {
    so_far.push_back(change);
    simulation fresh;
    make_lattice(fresh, N, 2);
    fresh.s1.amp = kept.s1.amp;
    forget_reach(fresh.s1);
    for (auto f : so_far) {
      f(kept);
      f(fresh);
    }
    step(kept, kept.s1, kept.s2);
    step(fresh, fresh.s1, fresh.s2);
    int differ = 0;
    for (std::size_t e = 0; e < kept.s1.amp.size(); ++e)
      differ += kept.s1.amp[e].re != fresh.s1.amp[e].re || kept.s1.amp[e].im != fresh.s1.amp[e].im;
    EXPECT_EQ(differ, 0) << "step " << so_far.size();
  }
}

TEST(Step, UnitaryCoinsAndRandomBrokenLinksConserveTheNorm) {
  for (int different_line : {0, 1}) {
    simulation ctx;
    make_lattice(ctx, 6, 1);
    ctx.desc.different_line = static_cast<line_mode>(different_line);
    for (int k = 0; k < ctx.lat.Nodes1D; ++k)
      ctx.coins.pos_coin[k] = {k % 2 == 0 ? 0 : 3, k % 3 == 0 ? 1 : 0};
    ctx.desc.walker1.link_rate = 0.3;
    ctx.desc.walker2.link_rate = 0.4;
    ctx.desc.walker1.impurity_rate = ctx.desc.walker2.impurity_rate = 0.2;
    ctx.shifts.ib.assign(ctx.lat.Nodes1D, 0);
    ctx.shifts.jb.assign(ctx.lat.Nodes1D, 0);
    amplitude(ctx.s1, biject(ctx.lat, 1, -2), 0) = {0.6, 0.0};
    amplitude(ctx.s1, biject(ctx.lat, 1, -2), 3) = {0.0, -0.8};
    ctx.rng.seed(99);
    for (int t = 0; t < 40; ++t) {
      step(ctx, ctx.s1, ctx.s2);
      ASSERT_NEAR(prob_test(ctx.s1), 1.0, 1e-12) << "t=" << t;
    }
  }
}

TEST(Step, SymmetricCoinStateGivesMirrorSymmetricDistribution) {
  // (|0> + i|1>)/sqrt2 for each walker, Hadamard coins: P(i, j) = P(-i, -j).
  simulation ctx;
  make_lattice(ctx, 6, 1);
  ctx.desc.different_line = line_mode::separate;
  set_codes(ctx, 0, 0);
  const int n0 = biject(ctx.lat, 0, 0);
  amplitude(ctx.s1, n0, 0) = {0.5, 0.0};
  amplitude(ctx.s1, n0, 1) = {0.0, 0.5};
  amplitude(ctx.s1, n0, 2) = {0.0, 0.5};
  amplitude(ctx.s1, n0, 3) = {-0.5, 0.0};
  for (int t = 0; t < 5; ++t) step(ctx, ctx.s1, ctx.s2);
  sum_prop_pos(ctx, ctx.s1);
  for (int i = -6; i <= 6; ++i)
    for (int j = -6; j <= 6; ++j)
      EXPECT_NEAR(ctx.dist.P[biject(ctx.lat, i, j)], ctx.dist.P[biject(ctx.lat, -i, -j)], 1e-14);
}

}  // namespace
}  // namespace duowalk
