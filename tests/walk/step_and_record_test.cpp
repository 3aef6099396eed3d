#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/lattice_fixture.h"
#include "../support/random_walk.h"
#include "base/threads.h"
#include "topology/shift_table.h"
#include "model/lattice.h"
#include "walk/observe.h"
#include "model/reach.h"
#include "walk/step.h"

namespace duowalk {
namespace {

// A walk on 161 sites per walker, long enough to wrap round both cycles, so
// that the instants go from a few rows on one thread to the whole torus on
// several (seams between threads and rows that take amplitudes from the other
// end of the cycle included).
struct walk_case {
  std::string name;
  std::vector<std::array<int, 2>> start;  // occupied joint positions
  testing::walk_defects defects;
  bool restart = false;  // at t = 40 the state is put back on one site
};

constexpr int half_width = 80, instants = 100;

void set_up(simulation& ctx, const walk_case& c) {
  // Hadamard and random three-angle coins: both spread the walk, so that
  // amplitude does reach the ends of the cycles and wraps round.
  testing::random_walk(ctx, half_width, instants, {0, 1}, c.defects, c.start, 7);
  ctx.s1.reach = find_reach(ctx.s1, ctx.lat.Nodes1D);
}

// The walk loop's instant by step_and_record against the step followed by
// record_observables: the same numbers to the bit. Up to three threads: the
// first instants have too few nodes to share, the last ones use all three,
// in runs of rows as their timings ask and, every other step, in runs of
// uneven lengths (as for threads of speeds 1 : 1/3 : 1/2).
TEST(StepAndRecord, GivesTheNumbersOfTheStepThenTheInstant) {
  testing::walk_defects walls, random_links, adjacent_links, permanent_link_and_walls;
  walls.walls = true;
  random_links.link_rate = 0.05;
  adjacent_links.adjacent_links = true;
  permanent_link_and_walls.link_rate = 0.05;
  permanent_link_and_walls.permanent_link = permanent_link_and_walls.walls = true;
  const std::vector<walk_case> cases = {
      {"origin", {{0, 0}}, {}},
      {"two sites apart", {{-30, 11}, {17, -2}}, {}},
      {"walker 1 near its last site", {{78, 0}}, {}},
      {"walls", {{-60, 40}}, walls},
      {"random broken links", {{0, 1}}, random_links},
      {"adjacent broken links", {{1, 0}}, adjacent_links},
      {"permanent link and walls", {{0, 0}}, permanent_link_and_walls},
      {"restart on one site", {{3, -3}}, {}, true},
  };
  const int threads = 3;
  set_thread_count(threads);
  {
    for (const walk_case& c : cases) {
      simulation fused, apart;
      set_up(fused, c);
      set_up(apart, c);
      record_observables(fused, 0);
      record_observables(apart, 0);
      for (int t = 1; t < instants; ++t) {
        if (c.restart && t == 40)
          for (simulation* ctx : {&fused, &apart}) {
            for (complex& a : ctx->s1.amp) a = complex{};
            amplitude(ctx->s1, biject(ctx->lat, 2, -3), 1) = {0.6, 0.0};
            amplitude(ctx->s1, biject(ctx->lat, 2, -3), 2) = {0.0, -0.8};
            forget_reach(ctx->s1);
          }
        if (t % 2 == 0) fused.engine.step_row_seconds = {1.0, 3.0, 2.0};
        fused.rng.seed(100 + t);
        step_and_record(fused, t);
        apart.rng.seed(100 + t);
        step(apart, apart.s1, apart.s2);
        record_observables(apart, t);
        const std::string at =
            c.name + ", " + std::to_string(threads) + " threads, t = " + std::to_string(t);
        for (std::size_t e = 0; e < fused.s1.amp.size(); ++e) {
          ASSERT_EQ(fused.s1.amp[e].re, apart.s1.amp[e].re) << at;
          ASSERT_EQ(fused.s1.amp[e].im, apart.s1.amp[e].im) << at;
        }
        ASSERT_TRUE(fused.dist.P == apart.dist.P) << at;
        ASSERT_TRUE(fused.dist.P_av == apart.dist.P_av) << at;
        const std::vector<std::pair<const char*, std::vector<double> series_set::*>> series = {
            {"S_c", &series_set::S_c},       {"H_c", &series_set::H_c},
            {"H_x", &series_set::H_x},       {"H_y", &series_set::H_y},
            {"H_xy", &series_set::H_xy},     {"I_xy", &series_set::I_xy},
            {"mean_x", &series_set::mean_x}, {"mean_y", &series_set::mean_y},
            {"xy_cov", &series_set::xy_cov}, {"mean_dist", &series_set::mean_dist}};
        for (const auto& [name, member] : series)
          ASSERT_EQ((fused.series.*member)[t], (apart.series.*member)[t]) << at << ", " << name;
        for (int e = 0; e < 16; ++e) {
          ASSERT_EQ(fused.dens.rho_c.data()[e].re, apart.dens.rho_c.data()[e].re) << at;
          ASSERT_EQ(fused.dens.rho_c.data()[e].im, apart.dens.rho_c.data()[e].im) << at;
        }
      }
      // The walk did spread over the whole torus.
      EXPECT_EQ(fused.s1.reach.hi1 - fused.s1.reach.lo1 + 1, fused.lat.Nodes1D) << c.name;
    }
  }
  set_thread_count(0);
}

// On the plain torus the step computes each move, and the moves of this
// step's broken links; through the table it reads them, the links written
// into it. With the same closed table both must give the same bits, and the
// instant observed from the rows as they are made the same numbers: the
// table-driven pass is the oracle here. Real coins (Hadamard) and complex
// ones, starts in the middle and at the ends of the cycles, random broken
// links on two lines and on one (some steps with two links meeting at a
// site, which both make through the table), 1 and 3 threads.
TEST(StepAndRecord, ComputedTorusMovesGiveThePushThroughTheTable) {
  struct torus_case {
    std::vector<int> codes;
    std::vector<std::array<int, 2>> start;
    double link_rate = 0;
    bool one_line = false;
  };
  const std::vector<torus_case> cases = {{{0}, {{0, 0}}},
                                         {{0, 1}, {{-30, 11}, {17, -2}}},
                                         {{0, 1}, {{80, -80}}},
                                         {{0}, {{-80, 5}}},
                                         {{0, 1}, {{0, 1}}, 0.03},
                                         {{0}, {{79, -79}}, 0.01},
                                         {{0, 1}, {{3, 0}}, 0.03, true}};
  for (const int threads : {1, 3})
    for (const torus_case& c : cases) {
      set_thread_count(threads);
      simulation computed, table;
      testing::walk_defects links;
      links.link_rate = c.link_rate;
      for (simulation* ctx : {&computed, &table}) {
        testing::random_walk(*ctx, half_width, instants, c.codes, links, c.start, 11);
        if (c.one_line) ctx->desc.different_line = line_mode::shared;
        ctx->s1.reach = find_reach(ctx->s1, ctx->lat.Nodes1D);
      }
      written_shift_cond(table.lat, table.shifts);
      table.shifts.base_table_is_torus = false;  // the same closed table, read entry by entry
      record_observables(computed, 0);
      record_observables(table, 0);
      for (int t = 1; t < instants; ++t) {
        computed.rng.seed(t);
        step_and_record(computed, t);
        table.rng.seed(t);
        step_and_record(table, t);
        const std::string at =
            "codes " + std::to_string(c.codes.size()) + ", start (" +
            std::to_string(c.start[0][0]) + ", " + std::to_string(c.start[0][1]) + "), links " +
            std::to_string(c.link_rate) + (c.one_line ? " on one line, " : ", ") +
            std::to_string(threads) + " threads, t = " + std::to_string(t);
        for (std::size_t e = 0; e < computed.s1.amp.size(); ++e) {
          ASSERT_EQ(computed.s1.amp[e].re, table.s1.amp[e].re) << at;
          ASSERT_EQ(computed.s1.amp[e].im, table.s1.amp[e].im) << at;
        }
        ASSERT_TRUE(computed.dist.P == table.dist.P) << at;
        ASSERT_TRUE(computed.dist.P_av == table.dist.P_av) << at;
        ASSERT_EQ(computed.series.H_xy[t], table.series.H_xy[t]) << at;
        ASSERT_EQ(computed.series.xy_cov[t], table.series.xy_cov[t]) << at;
        for (int e = 0; e < 16; ++e) {
          ASSERT_EQ(computed.dens.rho_c.data()[e].re, table.dens.rho_c.data()[e].re) << at;
          ASSERT_EQ(computed.dens.rho_c.data()[e].im, table.dens.rho_c.data()[e].im) << at;
        }
      }
      EXPECT_EQ(computed.s1.reach.hi1 - computed.s1.reach.lo1 + 1, computed.lat.Nodes1D);
    }
  set_thread_count(0);
}

}  // namespace
}  // namespace duowalk
