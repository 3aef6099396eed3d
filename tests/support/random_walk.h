// A walk that several tests run in more than one way: the walkers on
// separate lines, each position's coins drawn from a list of codes (random
// three-angle coins within fixed ranges), the defects asked for, and random
// amplitudes on every coin of a few start sites, normalised.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "lattice_fixture.h"
#include "topology/broken_links.h"
#include "model/lattice.h"
#include "model/state.h"
#include "literal/topology.h"

namespace duowalk::testing {

struct walk_defects {
  double link_rate = 0;  // broken links drawn every step, both walkers
  bool adjacent_links =
      false;  // walker 1's links -1|0 and 0|1 broken every step: not a permutation
  bool permanent_link = false;  // walker 2's link 1|2 broken for good
  bool walls = false;           // reflecting coins at both ends of both cycles
};

inline void random_walk(simulation& ctx, int N, int instants, const std::vector<int>& codes,
                        const walk_defects& d, const std::vector<std::array<int, 2>>& start,
                        unsigned seed) {
  build_lattice(ctx, N, instants);
  ctx.desc.different_line = line_mode::separate;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto code = [&] { return codes[gen() % codes.size()]; };
  for (auto& pair : ctx.coins.pos_coin) {
    const int c1 = code();
    pair = {c1, code()};
  }
  if (d.walls) ctx.coins.pos_coin[0] = ctx.coins.pos_coin[2 * N] = {-1, -1};
  ctx.coins.range1.assign(ctx.lat.Nodes1D, angle_bounds{0.1, 0.7, -0.5, 0.5, 0.0, 1.0});
  ctx.coins.range2.assign(ctx.lat.Nodes1D, angle_bounds{0.3, 0.9, 0.0, 2.0, -1.0, 0.2});
  ctx.desc.walker1.link_rate = ctx.desc.walker2.link_rate = d.link_rate;
  if (d.adjacent_links) ctx.shifts.ib[-1 + N] = ctx.shifts.ib[0 + N] = 1;
  if (d.permanent_link) permanent_broken_link_2nd_walker(ctx.lat, ctx.shifts, 0, 1, 0);
  for (const auto& pos : start)
    for (int k = 0; k < 4; ++k)
      amplitude(ctx.s1, biject(ctx.lat, pos[0], pos[1]), k) = {u(gen), u(gen)};
  const double norm = prob_test(ctx.s1);
  for (complex& a : ctx.s1.amp) a = {a.re / std::sqrt(norm), a.im / std::sqrt(norm)};
}

}  // namespace duowalk::testing
