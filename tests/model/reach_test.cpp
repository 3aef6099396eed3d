#include "model/reach.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "../support/lattice_fixture.h"
#include "../support/random_walk.h"
#include "observables/hitting.h"
#include "topology/broken_links.h"
#include "topology/shift_table.h"
#include "model/lattice.h"
#include "walk/observe.h"
#include "walk/step.h"
#include "literal/observables.h"
#include "literal/topology.h"
#include "literal/walk.h"

namespace duowalk {
namespace {

// True when every nonzero amplitude of s lies inside s.reach, or the reach
// is not known yet (it is then looked for before use).
bool inside_reach(const state& s, int n1) {
  const reach_box found = find_reach(s, n1);
  const reach_box& b = s.reach;
  if (empty_reach(found) || !b.known) return true;
  return b.lo1 <= found.lo1 && found.hi1 <= b.hi1 && b.lo2 <= found.lo2 && found.hi2 <= b.hi2;
}

TEST(Reach, FindAndGrowOnASmallLattice) {
  auto ctx = testing::new_lattice(3);  // 7 sites per walker
  const int n1 = ctx->lat.Nodes1D;
  EXPECT_TRUE(empty_reach(find_reach(ctx->s1, n1)));
  amplitude(ctx->s1, biject(ctx->lat, -1, 2), 3) = {0.0, -0.5};
  amplitude(ctx->s1, biject(ctx->lat, 1, 0), 0) = {0.5, 0.0};
  const reach_box b = find_reach(ctx->s1, n1);
  EXPECT_EQ(b.lo1, 2);
  EXPECT_EQ(b.hi1, 4);
  EXPECT_EQ(b.lo2, 3);
  EXPECT_EQ(b.hi2, 5);
  const reach_box g = grow_reach(b, n1);
  EXPECT_EQ(g.lo1, 1);
  EXPECT_EQ(g.hi1, 5);
  // Walker 2's box reaches its last site: the next move may wrap round.
  const reach_box w = grow_reach(g, n1);
  EXPECT_EQ(w.lo1, 0);
  EXPECT_EQ(w.hi1, 6);
  EXPECT_EQ(w.lo2, 0);
  EXPECT_EQ(w.hi2, 6);
}

TEST(Reach, EveryBaseTableMovesAtMostOneSite) {
  auto ctx = testing::new_lattice(4);
  EXPECT_TRUE(table_moves_one_site(ctx->lat, written_shift_cond(ctx->lat, ctx->shifts)));
  permanent_broken_link_1st_walker(ctx->lat, ctx->shifts, 2, 0, 0);
  permanent_broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, -4, 0);
  EXPECT_TRUE(table_moves_one_site(ctx->lat, ctx->shifts.shift_cond));
  ctx->shifts.shift_cond[8 * biject(ctx->lat, 0, 0)] =
      biject(ctx->lat, 2, 0);  // a jump of two sites
  EXPECT_FALSE(table_moves_one_site(ctx->lat, ctx->shifts.shift_cond));
}

// One walk from a few occupied sites, run three times: by the step and the
// observables visiting only the reach; by the same routines told that the
// reach is the whole lattice, which must give the same numbers to the bit;
// and by the literal step over the whole lattice.
struct reach_case {
  std::string name;
  std::vector<std::array<int, 2>> start;  // occupied joint positions
  bool random_links;     // broken links drawn every step (both walkers, separate lines)
  bool adjacent_links;   // walker 1's links -1|0 and 0|1 broken every step: not a permutation
  bool permanent_link;   // walker 2's link 1|2 broken for good
  bool walls;            // reflecting coins at both ends of both cycles
  int hitting;           // 3: first-passage hitting, which removes amplitude
  bool restart = false;  // at t = 8 the state is put back on one site, while the
                         // spare buffer still holds the spread state of t = 7
};

void set_up(simulation& ctx, const reach_case& c, unsigned seed) {
  testing::walk_defects d;
  d.link_rate = c.random_links ? 0.2 : 0.0;
  d.adjacent_links = c.adjacent_links;
  d.permanent_link = c.permanent_link;
  d.walls = c.walls;
  // Hadamard, random, flip, identity, Grover
  testing::random_walk(ctx, 5, 16, {0, 1, 3, 4, 5}, d, c.start, seed);
  ctx.desc.hitting = static_cast<hitting_mode>(c.hitting);
  ctx.desc.targets = {{3, -2}, {-4, 4}};
  ctx.desc.S_x = ctx.desc.S_y = ctx.desc.Iv_xy = ctx.desc.discord = ctx.desc.E_f = true;
}

TEST(Reach, WalksFromFewSitesMatchTheWholeLatticeWalk) {
  const std::vector<reach_case> cases = {
      {"origin", {{0, 0}}, false, false, false, false, 0},
      {"two sites apart", {{-2, 1}, {1, -1}}, false, false, false, false, 0},
      {"walker 1 on its last site", {{5, 0}}, false, false, false, false, 0},
      {"corner", {{-5, -5}}, false, false, false, true, 0},
      {"walls", {{-3, 2}}, false, false, false, true, 0},
      {"random broken links", {{0, 1}}, true, false, false, false, 0},
      {"adjacent broken links", {{1, 0}}, false, true, false, false, 0},
      {"permanent link and walls", {{0, 0}}, true, false, true, true, 0},
      {"first-passage hitting", {{1, -1}}, false, false, false, false, 3},
      {"restart on one site", {{0, 0}}, false, false, false, false, 0, true},
      {"restart with broken links", {{0, 0}}, true, true, false, false, 0, true},
  };
  for (const reach_case& c : cases)
    for (unsigned seed : {1u, 2u}) {
      simulation fast, whole, literal;
      set_up(fast, c, seed);
      set_up(whole, c, seed);
      set_up(literal, c, seed);
      const int n1 = fast.lat.Nodes1D;
      auto whole_lattice = [&] {
        whole.s1.reach = whole.s2.reach = whole.dist.P_reach = full_reach(n1);
      };
      // 15 steps on 11 sites: the walk wraps round both cycles.
      for (int t = 0; t < fast.instants; ++t) {
        if (c.restart && t == 8)
          for (simulation* ctx : {&fast, &whole, &literal}) {
            for (complex& a : ctx->s1.amp) a = complex{};
            amplitude(ctx->s1, biject(ctx->lat, 2, -3), 1) = {0.6, 0.0};
            amplitude(ctx->s1, biject(ctx->lat, 2, -3), 2) = {0.0, -0.8};
            forget_reach(ctx->s1);
          }
        if (t > 0) {
          for (simulation* ctx : {&fast, &whole}) {
            if (ctx == &whole) whole_lattice();
            ctx->rng.seed(seed * 100 + t);
            step(*ctx, ctx->s1, ctx->s2);
            measure_options(*ctx, ctx->s1, static_cast<int>(ctx->desc.hitting), t, 2);
            normalize_state(ctx->s1, ctx->series.norm_factor[t]);
          }
          literal.rng.seed(seed * 100 + t);
          step_literal(literal, literal.s1, literal.s2);
          measure_options(literal, literal.s1, static_cast<int>(literal.desc.hitting), t, 2);
          copy_state_normalized(literal, literal.s1, literal.s1, t);
        }
        ASSERT_TRUE(inside_reach(fast.s1, n1)) << c.name << " t=" << t;
        ASSERT_TRUE(inside_reach(fast.s2, n1)) << c.name << " spare, t=" << t;
        for (std::size_t e = 0; e < fast.s1.amp.size(); ++e) {
          ASSERT_EQ(fast.s1.amp[e].re, whole.s1.amp[e].re) << c.name << " t=" << t;
          ASSERT_EQ(fast.s1.amp[e].im, whole.s1.amp[e].im) << c.name << " t=" << t;
          ASSERT_NEAR(fast.s1.amp[e].re, literal.s1.amp[e].re, 1e-12) << c.name << " t=" << t;
          ASSERT_NEAR(fast.s1.amp[e].im, literal.s1.amp[e].im, 1e-12) << c.name << " t=" << t;
        }
        record_observables(fast, t);
        whole_lattice();
        record_observables(whole, t);
        for (int n = 0; n < fast.lat.Nodes; ++n) {
          ASSERT_EQ(fast.dist.P[n], whole.dist.P[n]) << c.name << " t=" << t;
          ASSERT_EQ(fast.dist.P_av[n], whole.dist.P_av[n]) << c.name << " t=" << t;
        }
        const std::vector<std::pair<const char*, std::vector<double> series_set::*>> series = {
            {"S_c", &series_set::S_c},
            {"H_x", &series_set::H_x},
            {"H_y", &series_set::H_y},
            {"H_xy", &series_set::H_xy},
            {"mean_x", &series_set::mean_x},
            {"xy_cov", &series_set::xy_cov},
            {"mean_dist", &series_set::mean_dist},
            {"S_x", &series_set::S_x},
            {"S_y", &series_set::S_y},
            {"S_y_pi", &series_set::S_y_pi},
            {"E_f", &series_set::E_f},
            {"first_time_hit", &series_set::first_time_hit}};
        for (const auto& [name, member] : series)
          ASSERT_EQ((fast.series.*member)[t], (whole.series.*member)[t])
              << c.name << " " << name << " t=" << t;
      }
    }
}

}  // namespace
}  // namespace duowalk
