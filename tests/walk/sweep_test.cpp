#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../support/random_walk.h"
#include "base/threads.h"
#include "walk/observe.h"
#include "model/reach.h"
#include "walk/step.h"
#include "walk/sweep.h"
#include "literal/topology.h"

namespace duowalk {
namespace {

constexpr int instants = 14;

struct sweep_defects {
  bool walls = false;       // reflecting coins at both ends: the moves stay those of the torus
  double link_rate = 0;     // both walkers' links broken at random every step
  bool fixed_link = false;  // walker 1's link 2 | 3 broken at every step
};

// Random amplitudes on every node of the torus, and coins that draw at
// every step: Hadamard, fully random and position-range random coins, coin
// impurities, walker 1 with a per-step coin (code 5 where drawn). Every
// draw of a step must come in the same order in a sweep as step by step.
void set_up(simulation& ctx, int N, int steps_per_sweep, const sweep_defects& d = {}) {
  std::vector<std::array<int, 2>> everywhere;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) everywhere.push_back({i, j});
  testing::walk_defects defects;
  defects.walls = d.walls;
  defects.link_rate = d.link_rate;
  testing::random_walk(ctx, N, instants, {0, 3, 4, 5}, defects, everywhere, 5);
  if (d.fixed_link) ctx.shifts.ib[2 + N] = 1;
  ctx.desc.walker1.per_step_coin = true;
  ctx.coins.range1_fixed.assign(1, angle_bounds{0.2, 1.2, -1.0, 1.0, 0.0, 0.5});
  ctx.desc.walker1.impurity_rate = 0.1;
  ctx.s1.reach = find_reach(ctx.s1, ctx.lat.Nodes1D);
  ctx.engine.steps_per_sweep = steps_per_sweep;
}

// Sweeps of 2, 3, 4 and 8 steps against one step at a time: the same state,
// P, P_av and series to the bit. At N = 120 on 1, 3 and 7 threads (the
// lattice is large enough to share: 34 rows a thread on 7), also with
// random broken links, which now and then meet at a site and end a sweep
// early, and with runs of uneven lengths (as threads of different speeds
// get them); at N = 20 on one, with walls and with a fixed broken link; at
// N = 2 the cycle of 5 rows is too short for a seam of its own, which takes
// the step-by-step end of a sweep.
TEST(Sweep, GivesTheNumbersOfOneStepAtATime) {
  const std::vector<std::pair<const char*, std::vector<double> series_set::*>> series = {
      {"S_c", &series_set::S_c},       {"H_c", &series_set::H_c},
      {"H_x", &series_set::H_x},       {"H_y", &series_set::H_y},
      {"H_xy", &series_set::H_xy},     {"I_xy", &series_set::I_xy},
      {"mean_x", &series_set::mean_x}, {"mean_y", &series_set::mean_y},
      {"xy_cov", &series_set::xy_cov}, {"mean_dist", &series_set::mean_dist}};
  struct lattice_case {
    int N;
    std::vector<int> thread_counts;
    sweep_defects defects;
    const char* name;
    bool uneven = false;  // the first sweep's runs as for threads of speeds 1 : 2 : 3 : 1 ...
  };
  const std::vector<lattice_case> lattices = {
      {120, {1, 3, 7}, {}, "plain"},
      {120, {1, 3, 7}, {false, 0.004, false}, "random links"},
      {120, {1, 3}, {false, 0.05, false}, "many random links"},
      {120, {3, 7}, {}, "uneven runs", true},
      {20, {1}, {}, "plain"},
      {20, {1}, {true, 0, false}, "walls"},
      {20, {1}, {false, 0, true}, "a fixed link"},
      {2, {1}, {}, "plain"}};
  for (const auto& [N, thread_counts, defects, name, uneven] : lattices)
    for (const int k : {2, 3, 4, 8})
      for (const int threads : thread_counts) {
        set_thread_count(threads);
        simulation swept, apart;
        set_up(swept, N, k, defects);
        set_up(apart, N, 1, defects);
        if (uneven)
          for (int b = 0; b < threads; ++b)
            swept.engine.sweep_row_seconds.push_back(1.0 / (1 + b % 3));
        record_observables(swept, 0);
        record_observables(apart, 0);
        apart.rng.seed(17);
        for (int t = 1; t < instants; ++t) step_and_record(apart, t);
        const int next_draw = apart.rng.next();
        swept.rng.seed(17);
        int sweeps = 0;
        for (int t = 1; t < instants;) {
          const int count = instants_in_one_sweep(swept, instants - t);
          if (count > 1) {
            steps_and_record(swept, t, count);
            ++sweeps;
          } else {
            step_and_record(swept, t);
          }
          t += count;
        }
        const std::string at = "N = " + std::to_string(N) + ", " + name + ", " + std::to_string(k) +
                               " steps a sweep, " + std::to_string(threads) + " threads";
        // Whole sweeps of k, then one of what is left when that is 2 or more.
        if (defects.link_rate == 0)
          EXPECT_EQ(sweeps, (instants - 1) / k + ((instants - 1) % k >= 2 ? 1 : 0)) << at;
        else
          EXPECT_GT(sweeps, 0) << at;
        EXPECT_EQ(swept.rng.next(), next_draw) << at << ": not the same random draws";
        for (std::size_t e = 0; e < swept.s1.amp.size(); ++e) {
          ASSERT_EQ(swept.s1.amp[e].re, apart.s1.amp[e].re) << at;
          ASSERT_EQ(swept.s1.amp[e].im, apart.s1.amp[e].im) << at;
        }
        EXPECT_TRUE(swept.dist.P == apart.dist.P) << at;
        EXPECT_TRUE(swept.dist.P_av == apart.dist.P_av) << at;
        for (int t = 0; t < instants; ++t)
          for (const auto& [series_name, member] : series)
            ASSERT_EQ((swept.series.*member)[t], (apart.series.*member)[t])
                << at << ", t = " << t << ", " << series_name;
        EXPECT_TRUE(swept.series.P_x == apart.series.P_x) << at;
        EXPECT_TRUE(swept.series.P_y == apart.series.P_y) << at;
        EXPECT_TRUE(swept.series.coincidence == apart.series.coincidence) << at;
        for (int e = 0; e < 16; ++e) {
          EXPECT_EQ(swept.dens.rho_c.data()[e].re, apart.dens.rho_c.data()[e].re) << at;
          EXPECT_EQ(swept.dens.rho_c.data()[e].im, apart.dens.rho_c.data()[e].im) << at;
        }
      }
  set_thread_count(0);
}

// The seams between the threads' runs wherever a busy machine's timings may
// put them: runs as short as a sweep allows (several seams, from several
// threads, in one 16-row block of walker 2's marginal), a first or last run
// shorter than a block, seams at, just after and just before block starts,
// fewer runs than threads. Every instant of one sweep gives the numbers of
// one step at a time, to the bit, at N = 120 on 7 threads.
TEST(Sweep, SeamsAtAnyRowsGiveTheNumbersOfOneStepAtATime) {
  constexpr int N = 120, n1 = 2 * N + 1, threads = 7;
  // Runs of the given lengths, the last taking the rows left.
  const auto runs_of = [&](const std::vector<int>& lengths) {
    std::vector<int> first = {0};
    for (const int l : lengths) first.push_back(first.back() + l);
    first.push_back(n1);
    return first;
  };
  // Six more runs starting every `every` rows from row `at` on.
  const auto seams_from = [&](int at, int every) {
    std::vector<int> first = {0};
    for (int b = 0; b < 6; ++b) first.push_back(at + b * every);
    first.push_back(n1);
    return first;
  };
  struct layout {
    const char* name;
    std::function<std::vector<int>(int)> make;  // of the shortest run a sweep allows
  };
  const std::vector<layout> layouts = {
      {"runs as short as allowed",
       [&](int l) {
         return runs_of({l, l, l, l, l, l});
       }},
      {"a first run shorter than a block", [&](int l) { return seams_from(std::max(l, 13), 35); }},
      {"a last run as short as allowed",
       [&](int l) {
         return runs_of({38, 34, 34, 34, 34, n1 - 174 - l});
       }},
      {"seams at block starts", [&](int) { return seams_from(32, 32); }},
      {"seams one row past block starts", [&](int) { return seams_from(33, 32); }},
      {"seams one row before block starts", [&](int) { return seams_from(31, 32); }},
      {"two short runs in one block",
       [&](int l) {
         return runs_of({50, 1 + l, l, 60});
       }},
      {"two runs", [&](int) { return runs_of({100}); }},
  };
  const std::vector<std::pair<const char*, std::vector<double> series_set::*>> series = {
      {"H_x", &series_set::H_x},       {"H_y", &series_set::H_y},
      {"H_xy", &series_set::H_xy},     {"I_xy", &series_set::I_xy},
      {"mean_x", &series_set::mean_x}, {"mean_y", &series_set::mean_y},
      {"xy_cov", &series_set::xy_cov}, {"mean_dist", &series_set::mean_dist},
      {"S_c", &series_set::S_c}};
  set_thread_count(threads);
  for (const int k : {2, 3, 4, 6, 8})
    for (const layout& l : layouts) {
      simulation swept, apart;
      set_up(swept, N, k);
      set_up(apart, N, 1);
      swept.engine.sweep_runs = l.make(2 * k + 2);
      record_observables(swept, 0);
      record_observables(apart, 0);
      swept.rng.seed(17);
      apart.rng.seed(17);
      steps_and_record(swept, 1, k);
      for (int t = 1; t <= k; ++t) step_and_record(apart, t);
      const std::string at = std::string(l.name) + ", " + std::to_string(k) + " steps a sweep";
      EXPECT_TRUE(swept.dist.P == apart.dist.P) << at;
      EXPECT_TRUE(swept.dist.P_av == apart.dist.P_av) << at;
      EXPECT_TRUE(swept.series.P_x == apart.series.P_x) << at;
      EXPECT_TRUE(swept.series.P_y == apart.series.P_y) << at;
      EXPECT_TRUE(swept.series.coincidence == apart.series.coincidence) << at;
      for (int t = 1; t <= k; ++t)
        for (const auto& [name, member] : series)
          EXPECT_EQ((swept.series.*member)[t], (apart.series.*member)[t])
              << at << ", t = " << t << ", " << name;
    }
  // A layout that does not fit the sweep is refused, not passed over.
  simulation ctx;
  set_up(ctx, N, 4);
  ctx.engine.sweep_runs = {0, 5, n1};
  EXPECT_THROW(steps_and_record(ctx, 1, 4), std::logic_error);
  set_thread_count(0);
}

// A sweep needs the moves of the closed torus and a state on the whole of
// it; anything else is made one step at a time.
TEST(Sweep, OnlyOnTheClosedTorusWithAFullState) {
  struct gate_case {
    const char* name;
    void (*change)(simulation&);
    int expected;
  };
  const std::vector<gate_case> cases = {
      {"plain torus, full state", [](simulation&) {}, 4},
      {"random broken links (computed with the moves)",
       [](simulation& c) { c.desc.walker1.link_rate = c.desc.walker2.link_rate = 0.01; }, 4},
      {"a fixed broken link", [](simulation& c) { c.shifts.ib[3] = 1; }, 4},
      {"a table that is not the closed torus (a permanent link)",
       [](simulation& c) { permanent_broken_link_2nd_walker(c.lat, c.shifts, 0, 1, 0); }, 1},
      {"walls (coins: the moves stay the torus')",
       [](simulation& c) {
         c.coins.pos_coin[0] = c.coins.pos_coin[2 * c.lat.N] = {-1, -1};
       },
       4},
      {"vn_x", [](simulation& c) { c.desc.S_x = true; }, 1},
      {"ent_form", [](simulation& c) { c.desc.E_f = true; }, 1},
      {"a state short of the whole torus",
       [](simulation& c) {
         for (int j = -c.lat.N; j <= c.lat.N; ++j)
           for (int k = 0; k < 4; ++k) amplitude(c.s1, biject(c.lat, c.lat.N, j), k) = complex{};
         forget_reach(c.s1);
       },
       1},
      {"one step a sweep", [](simulation& c) { c.engine.steps_per_sweep = 1; }, 1},
  };
  for (const gate_case& c : cases) {
    simulation ctx;
    set_up(ctx, 6, 4);
    c.change(ctx);
    EXPECT_EQ(instants_in_one_sweep(ctx, 10), c.expected) << c.name;
    EXPECT_LE(instants_in_one_sweep(ctx, 3), 3) << c.name;
  }
}

}  // namespace
}  // namespace duowalk
