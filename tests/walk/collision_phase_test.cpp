#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../support/random_walk.h"
#include "base/threads.h"
#include "literal/observables.h"
#include "literal/walk.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "walk/creation.h"
#include "walk/step.h"
#include "walk/sweep.h"

namespace duowalk {
namespace {

constexpr double phi = 0.7;

// One Hadamard step from (|00> + i|11>)/sqrt 2 at (0, 0), once with the
// phase and once without: the walkers meet at (1, 1) (both moved toward +N,
// coin 0) and at (-1, -1) (coin 3), whose amplitudes alone turn by e^(i phi);
// every other node is the same to the bit.
TEST(CollisionPhase, OneStepTurnsOnlyTheNodesWhereTheWalkersMeet) {
  simulation with, without;
  for (simulation* ctx : {&with, &without}) {
    walk& w = ctx->desc;
    w.N = 3;
    w.steps = 1;
    w.points = {{0, 0, 0, 1.0, 0.0}, {0, 0, 3, 0.0, 1.0}};
    w.collision_phase = ctx == &with ? phi : 0.0;
    ctx->console = nullptr;
    set_up_walk(*ctx);
    step(*ctx, ctx->s1, ctx->s2);
  }
  const lattice& lat = with.lat;
  int turned = 0;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j)
      for (int k = 0; k < 4; ++k) {
        const complex a = amplitude(with.s1, biject(lat, i, j), k);
        const complex b = amplitude(without.s1, biject(lat, i, j), k);
        if (i == j && (b.re != 0 || b.im != 0)) {
          ++turned;
          EXPECT_NEAR(a.re, b.re * std::cos(phi) - b.im * std::sin(phi), 1e-16) << i << " " << k;
          EXPECT_NEAR(a.im, b.re * std::sin(phi) + b.im * std::cos(phi), 1e-16) << i << " " << k;
        } else {
          EXPECT_EQ(a.re, b.re) << i << " " << j << " " << k;
          EXPECT_EQ(a.im, b.im) << i << " " << j << " " << k;
        }
      }
  // Hadamard x Hadamard spreads each coin state over all four components:
  // component 0 lands on (1, 1), component 3 on (-1, -1).
  EXPECT_EQ(turned, 2);
  const complex at_11 = amplitude(without.s1, biject(lat, 1, 1), 0);
  EXPECT_NEAR(at_11.re, 0.5 / std::sqrt(2.0), 1e-16);
  EXPECT_NEAR(at_11.im, 0.5 / std::sqrt(2.0), 1e-16);
}

struct phase_case {
  const char* name;
  int N;
  std::vector<std::array<int, 2>> start;
  testing::walk_defects defects;
  hitting_mode hitting = hitting_mode::none;
  int threads = 1;
  int steps_per_sweep = 1;
};

// The walk loop with a collision phase against the literal walk (its step
// with the phase on every node (i, i), then the plain observables): from one
// site, with the walls, with broken links that meet at a site (the step by
// the shift table), with the first-passage measurement, and on a filled
// torus in sweeps of several steps on three threads. The coins are fixed
// (Hadamard and Grover), so that both draw nothing.
TEST(CollisionPhase, EveryPathOfTheWalkGivesTheLiteralWalk) {
  // 141 rows: the sweeps' rows go to two threads, with seams between them.
  std::vector<std::array<int, 2>> everywhere;
  for (int i = -70; i <= 70; ++i)
    for (int j = -70; j <= 70; ++j) everywhere.push_back({i, j});
  testing::walk_defects walls, adjacent;
  walls.walls = true;
  adjacent.adjacent_links = true;
  const std::vector<phase_case> cases = {
      {"one site", 10, {{0, 0}}, {}},
      {"walls", 10, {{-2, 1}}, walls},
      {"broken links meeting at a site", 10, {{0, 0}}, adjacent},
      {"first-passage hitting", 10, {{1, -1}}, {}, hitting_mode::first_passage_with_hitting_times},
      {"filled torus in sweeps", 70, everywhere, {}, hitting_mode::none, 3, 4},
  };
  constexpr int instants = 16;
  for (const phase_case& c : cases) {
    set_thread_count(c.threads);
    simulation fast, literal;
    for (simulation* ctx : {&fast, &literal}) {
      testing::random_walk(*ctx, c.N, instants, {0, 1}, c.defects, c.start, 3);
      ctx->desc.collision_phase = phi;
      ctx->desc.hitting = c.hitting;
      ctx->desc.targets = {{1, 1}, {-2, -2}, {0, 3}};
      ctx->s1.reach = find_reach(ctx->s1, ctx->lat.Nodes1D);
      ctx->console = nullptr;
    }
    fast.engine.steps_per_sweep = c.steps_per_sweep;
    if (c.steps_per_sweep > 1) {
      ASSERT_EQ(instants_in_one_sweep(fast, c.steps_per_sweep), c.steps_per_sweep) << c.name;
    }
    qw_on_plane(fast);
    for (int t = 0; t < instants; ++t) {
      if (t > 0) {
        step_literal(literal, literal.s1, literal.s2);
        measure_options(literal, literal.s1, static_cast<int>(literal.desc.hitting), t, 2);
        copy_state_normalized(literal, literal.s1, literal.s1, t);
      }
      record_observables_literal(literal, t);
    }
    for (std::size_t e = 0; e < fast.s1.amp.size(); ++e) {
      ASSERT_NEAR(fast.s1.amp[e].re, literal.s1.amp[e].re, 1e-12) << c.name;
      ASSERT_NEAR(fast.s1.amp[e].im, literal.s1.amp[e].im, 1e-12) << c.name;
    }
    const std::vector<std::pair<const char*, std::vector<double> series_set::*>> series = {
        {"H_x", &series_set::H_x},
        {"H_y", &series_set::H_y},
        {"mean_dist", &series_set::mean_dist},
        {"xy_cov", &series_set::xy_cov},
        {"S_c", &series_set::S_c},
        {"first time to hit", &series_set::first_time_hit}};
    for (int t = 0; t < instants; ++t)
      for (const auto& [name, member] : series)
        ASSERT_NEAR((fast.series.*member)[t], (literal.series.*member)[t], 1e-12)
            << c.name << ", t = " << t << ", " << name;
  }
  set_thread_count(0);
}

// The phase is unitary: the norm stays 1 under unitary coins; and a phase
// of 2 pi is no phase, up to rounding.
TEST(CollisionPhase, KeepsTheNormAndATurnOfTwoPiIsNone) {
  const auto run_with = [](double p) {
    auto ctx = std::make_unique<simulation>();
    testing::random_walk(*ctx, 8, 30, {0, 1, 3}, {}, {{0, 0}, {1, 1}}, 11);
    ctx->desc.collision_phase = p;
    ctx->s1.reach = find_reach(ctx->s1, ctx->lat.Nodes1D);
    ctx->console = nullptr;
    ctx->rng.seed(5);
    qw_on_plane(*ctx);
    return ctx;
  };
  const auto turned = run_with(1.3), none = run_with(0.0), full = run_with(2 * M_PI);
  EXPECT_NEAR(prob_test(turned->s1), 1.0, 1e-13);
  for (std::size_t e = 0; e < none->s1.amp.size(); ++e) {
    ASSERT_NEAR(full->s1.amp[e].re, none->s1.amp[e].re, 1e-13);
    ASSERT_NEAR(full->s1.amp[e].im, none->s1.amp[e].im, 1e-13);
  }
  // The phase changes how the walkers interfere: the distributions part.
  double apart = 0;
  for (int n = 0; n < none->lat.Nodes; ++n) apart += std::abs(turned->dist.P[n] - none->dist.P[n]);
  EXPECT_GT(apart, 1e-3);
}

}  // namespace
}  // namespace duowalk
