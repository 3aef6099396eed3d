#include "base/vector_width.h"
#include "walk/coin_shift.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "../support/lattice_fixture.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "walk/step.h"

namespace duowalk {
namespace {

// The 128-bit, 256-bit and 512-bit kernels (where this processor has the
// wider ones) must give the same amplitudes to the bit: same products, same
// sums, in the same order, lane by lane, and +0 from every empty node.
enum class placed { everywhere, few_sites, column_edge, far_column_edge, all_but_one_column };
struct kernel_case {
  std::string name;
  int coin_code;     // 0 Hadamard (real), 1 random three-angle coin (complex)
  double link_rate;  // > 0: broken links, so the step goes through the table
  placed where;
};

void set_up(simulation& ctx, const kernel_case& c) {
  testing::build_lattice(ctx, 6);
  ctx.desc.different_line = line_mode::separate;
  for (auto& pair : ctx.coins.pos_coin) pair = {c.coin_code, c.coin_code == 0 ? 3 : 1};
  ctx.coins.range1.assign(ctx.lat.Nodes1D, angle_bounds{0.1, 0.7, -0.5, 0.5, 0.0, 1.0});
  ctx.coins.range2.assign(ctx.lat.Nodes1D, angle_bounds{0.3, 0.9, 0.0, 2.0, -1.0, 0.2});
  ctx.desc.walker1.link_rate = ctx.desc.walker2.link_rate = c.link_rate;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int N = ctx.lat.N;
  const auto put = [&](int i, int j) {
    for (int k = 0; k < 4; ++k) amplitude(ctx.s1, biject(ctx.lat, i, j), k) = {u(gen), u(gen)};
  };
  switch (c.where) {
    case placed::everywhere:
      for (complex& a : ctx.s1.amp) a = {u(gen), u(gen)};
      // Empty nodes amid full ones, one of them of negative zeros.
      for (int k = 0; k < 4; ++k) {
        amplitude(ctx.s1, biject(ctx.lat, 0, 0), k) = {-0.0, -0.0};
        amplitude(ctx.s1, biject(ctx.lat, 2, -3), k) = {0.0, 0.0};
      }
      break;
    case placed::few_sites: put(1, -2); break;
    case placed::column_edge:  // walker 2 at -N: its moves wrap round at once
      put(1, -N);
      put(-2, -N + 1);
      break;
    case placed::far_column_edge:
      put(N, N);
      put(0, N - 2);
      break;
    case placed::all_but_one_column:
      for (int i = -N; i <= N; ++i)
        for (int j = -N; j < N; ++j) put(i, j);
      break;
  }
}

// The first amplitude whose bits differ between a and b (so that +0 and -0
// differ too), or -1.
long first_difference(const state& a, const state& b) {
  for (std::size_t e = 0; e < a.amp.size(); ++e)
    if (std::memcmp(&a.amp[e], &b.amp[e], sizeof(complex)) != 0) return static_cast<long>(e);
  return -1;
}

TEST(CoinShift, KernelsOfEveryWidthGiveTheSameAmplitudes) {
  const kernel_case cases[] = {
      {"real coins, torus, everywhere", 0, 0.0, placed::everywhere},
      {"real coins, torus, few sites", 0, 0.0, placed::few_sites},
      {"complex coins, torus, everywhere", 1, 0.0, placed::everywhere},
      {"real coins, torus, walker 2 at -N", 0, 0.0, placed::column_edge},
      {"complex coins, torus, walker 2 at +N", 1, 0.0, placed::far_column_edge},
      {"real coins, torus, one column empty", 0, 0.0, placed::all_but_one_column},
      {"complex coins, torus, one column empty", 1, 0.0, placed::all_but_one_column},
      {"complex coins, broken links, everywhere", 1, 0.3, placed::everywhere},
      {"real coins, broken links, few sites", 0, 0.3, placed::few_sites},
  };
  struct width {
    const char* name;
    bool wide, allow_512;
  };
  const width widths[] = {
      {"512-bit", true, true}, {"256-bit", true, false}, {"128-bit", false, false}};
  // Every width allowed again when the test ends, however it ends.
  struct every_width_after {
    ~every_width_after() {
      allow_wide_vectors(true);
      allow_512_bit_vectors(true);
    }
  } restore;
  for (const kernel_case& c : cases) {
    simulation ctx[3];
    for (simulation& s : ctx) set_up(s, c);
    for (int t = 0; t < 9; ++t) {
      for (int w = 0; w < 3; ++w) {
        allow_wide_vectors(widths[w].wide);
        allow_512_bit_vectors(widths[w].allow_512);
        ctx[w].rng.seed(40 + t);
        step(ctx[w], ctx[w].s1, ctx[w].s2);
      }
      for (int w = 1; w < 3; ++w)
        ASSERT_EQ(first_difference(ctx[0].s1, ctx[w].s1), -1)
            << c.name << ", 512-bit (where the processor has it) against " << widths[w].name
            << ", t=" << t;
    }
    EXPECT_GT(prob_test(ctx[0].s1), 0.1) << c.name;  // the walk has not died out
  }
}

}  // namespace
}  // namespace duowalk
