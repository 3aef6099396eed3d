#include "base/vector_width.h"
#include "walk/coin_shift.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "../support/lattice_fixture.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "walk/step.h"

namespace duowalk {
namespace {

// The 128-bit and the 256-bit kernels (where this processor has the latter)
// must give the same amplitudes to the bit: same products, same sums, in the
// same order, lane by lane.
struct kernel_case {
  std::string name;
  int coin_code;       // 0 Hadamard (real), 1 random three-angle coin (complex)
  double link_rate;    // > 0: broken links, so the step goes through the table
  bool spread;         // the state on every node, or on a few sites only
};

void set_up(simulation& ctx, const kernel_case& c) {
  testing::build_lattice(ctx, 6);
  ctx.desc.different_line = 1;
  for (auto& pair : ctx.coins.pos_coin) pair = {c.coin_code, c.coin_code == 0 ? 3 : 1};
  ctx.coins.range1.assign(ctx.lat.Nodes1D, angle_range{0.1, 0.7, -0.5, 0.5, 0.0, 1.0});
  ctx.coins.range2.assign(ctx.lat.Nodes1D, angle_range{0.3, 0.9, 0.0, 2.0, -1.0, 0.2});
  ctx.desc.walker[0].index_brokenlink_imp = ctx.desc.walker[1].index_brokenlink_imp = c.link_rate;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  if (c.spread) {
    for (complex& a : ctx.s1.amp) a = {u(gen), u(gen)};
  } else {
    for (int k = 0; k < 4; ++k) amplitude(ctx.s1, biject(ctx.lat, 1, -2), k) = {u(gen), u(gen)};
  }
}

TEST(CoinShift, WideAndNarrowKernelsGiveTheSameAmplitudes) {
  const kernel_case cases[] = {
      {"real coins, torus, spread", 0, 0.0, true},
      {"real coins, torus, few sites", 0, 0.0, false},
      {"complex coins, torus, spread", 1, 0.0, true},
      {"complex coins, broken links, spread", 1, 0.3, true},
      {"real coins, broken links, few sites", 0, 0.3, false},
  };
  for (const kernel_case& c : cases) {
    simulation wide, narrow;
    set_up(wide, c);
    set_up(narrow, c);
    for (int t = 0; t < 9; ++t) {
      allow_wide_vectors(true);
      wide.rng.seed(40 + t);
      step(wide, wide.s1, wide.s2);
      allow_wide_vectors(false);
      narrow.rng.seed(40 + t);
      step(narrow, narrow.s1, narrow.s2);
      for (std::size_t e = 0; e < wide.s1.amp.size(); ++e) {
        ASSERT_EQ(wide.s1.amp[e].re, narrow.s1.amp[e].re) << c.name << " t=" << t;
        ASSERT_EQ(wide.s1.amp[e].im, narrow.s1.amp[e].im) << c.name << " t=" << t;
      }
    }
    allow_wide_vectors(true);
    EXPECT_GT(prob_test(wide.s1), 0.1) << c.name;  // the walk has not died out
  }
}

}  // namespace
}  // namespace duowalk
