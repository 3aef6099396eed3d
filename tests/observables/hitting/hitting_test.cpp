// Hitting measurements on target nodes: one-shot and first-passage sums, the
// renormalisation they feed, the running hitting-time sums and a certain hit.
#include "observables/hitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "walk/creation.h"
#include "model/lattice.h"
#include "model/state.h"

namespace duowalk {
namespace {

// The lattice fields and instants are set before initialize_global_variables, because the state
// and series that the tests index afterwards get their sizes there. With steps = 6 the instants
// run from 0 to 5.
void make_context(simulation& ctx, int N, int steps, const std::vector<target>& targets) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = steps;
  initialize_global_variables(ctx);
  ctx.desc.targets = targets;
}

// The walk loop's dispatch of one instant, followed by its renormalisation.
void measure_instant(simulation& ctx, state& s, int option, int t) {
  if (option == 1) {
    one_shot_probability_hit(ctx.lat, ctx.desc.targets, ctx.series, s, t);
  } else if (option == 2) {
    first_time_prob_hit(ctx.lat, ctx.desc.targets, ctx.series, s, 2, t);
  } else if (option == 3) {
    // The order matters: first_time_prob_hit writes first_time_hit[t] and norm_factor[t], and the
    // two running sums then read first_time_hit[t].
    first_time_prob_hit(ctx.lat, ctx.desc.targets, ctx.series, s, 2, t);
    average_hitting_time(ctx.series, t);
    concurrent_hitting_time(ctx.series, t);
  }
  // Runs whatever the option, so a factor of 1 has to leave the amplitudes exactly as they were;
  // several tests compare them without tolerance.
  normalize_state(s, ctx.series.norm_factor[t]);
}

// A normalised state with every amplitude drawn at random.
void random_state(state& s) {
  double norm = 0.0;
  for (complex& a : s.amp) {
    // Dividing by RAND_MAX + 1.0 works in double and keeps the quotient in [0, 1), so each part
    // falls in [-0.5, 0.5). Callers seed with srand first, which makes a failing state repeatable.
    a = complex{std::rand() / (RAND_MAX + 1.0) - 0.5, std::rand() / (RAND_MAX + 1.0) - 0.5};
    norm += a.re * a.re + a.im * a.im;
  }
  const double f = 1.0 / std::sqrt(norm);
  for (complex& a : s.amp) a = complex{a.re * f, a.im * f};
}

// Sums |a|^2 over the four coin slots of node (i, j), with the row-major index computed by hand,
// which keeps expected values independent of biject. With N = 2, node (1, -1) gives 3 * 5 + 1 =
// 16, hence slots 64 to 67. Neither coordinate is range-checked.
double node_probability(const simulation& ctx, const state& s, int i, int j) {
  const int n = (i + ctx.lat.N) * (2 * ctx.lat.N + 1) + (j + ctx.lat.N);
  double p = 0.0;
  for (int k = 0; k < 4; ++k) {
    const complex a = s.amp[static_cast<std::size_t>(4 * n + k)];
    p += a.re * a.re + a.im * a.im;
  }
  return p;
}

// Moves every amplitude one slot on, cyclically: a unitary evolution that
// carries probability across the nodes, standing in for a walk step.
void rotate(state& s) {
  complex last = s.amp.back();
  // Goes from the top down so that each slot is read before it is overwritten; the saved last
  // value then closes the cycle. Coin 3 of a node feeds coin 0 of the next one, which is how
  // probability reaches other nodes.
  for (std::size_t e = s.amp.size() - 1; e > 0; --e) s.amp[e] = s.amp[e - 1];
  s.amp[0] = last;
}

bool all_hitting_series_zero(const simulation& ctx) {
  for (int t = 0; t < ctx.instants; ++t) {
    // The idle value of norm_factor is 1, not 0, since measure_instant hands it to normalize_state
    // at each instant. A NaN compares unequal and so also makes this return false.
    if (ctx.series.measure_prob[t] != 0.0 || ctx.series.one_shot_prob_hit[t] != 0.0 ||
        ctx.series.first_time_hit[t] != 0.0 || ctx.series.av_hitting_time[t] != 0.0 ||
        ctx.series.concurrent_hit_time[t] != 0.0 || ctx.series.norm_factor[t] != 1.0)
      return false;
  }
  return true;
}


TEST(HittingMeasurement, NoTargetsMeasureNothingAndLeaveTheStateAlone) {
  for (int option : {1, 2, 3}) {
    simulation ctx;
    make_context(ctx, 2, 6, {});
    std::srand(11);
    random_state(ctx.s1);
    const amplitudes before = ctx.s1.amp;
    for (int t = 1; t < ctx.instants; ++t) measure_instant(ctx, ctx.s1, option, t);
    EXPECT_TRUE(all_hitting_series_zero(ctx)) << "option " << option;
    for (std::size_t e = 0; e < before.size(); ++e) {
      EXPECT_EQ(ctx.s1.amp[e].re, before[e].re) << "option " << option;
      EXPECT_EQ(ctx.s1.amp[e].im, before[e].im) << "option " << option;
    }
  }
}

TEST(HittingMeasurement, OptionsOutsideOneToThreeMeasureNothing) {
  for (int option : {0, 4, -1}) {
    simulation ctx;
    make_context(ctx, 1, 4, {{0, 0}});
    amplitude(ctx.s1, biject(ctx.lat, 0, 0), 0) = complex{1.0, 0.0};
    // None of these options matches a branch of measure_instant, so just normalize_state runs,
    // with the factor left by initialisation.
    for (int t = 1; t < ctx.instants; ++t) measure_instant(ctx, ctx.s1, option, t);
    EXPECT_TRUE(all_hitting_series_zero(ctx)) << "option " << option;
    EXPECT_EQ(amplitude(ctx.s1, biject(ctx.lat, 0, 0), 0).re, 1.0);
  }
}

TEST(HittingMeasurement, FirstPassageIsNotMadeAtInstantOne) {
  // Both walkers sit on the target at instant 1, yet the first measurement
  // instant is 2.
  simulation ctx;
  make_context(ctx, 2, 4, {{1, -1}});
  const int n = biject(ctx.lat, 1, -1);
  // 0.36 + 0.64 = 1: the whole norm is on the target, so a measurement at this instant would
  // report a certain hit and empty the state.
  amplitude(ctx.s1, n, 0) = complex{0.6, 0.0};
  amplitude(ctx.s1, n, 3) = complex{0.0, 0.8};
  measure_instant(ctx, ctx.s1, 3, 1);
  EXPECT_EQ(ctx.series.first_time_hit[1], 0.0);
  EXPECT_EQ(ctx.series.av_hitting_time[1], 0.0);
  EXPECT_EQ(ctx.series.concurrent_hit_time[1], 0.0);
  EXPECT_EQ(ctx.series.norm_factor[1], 1.0);
  EXPECT_DOUBLE_EQ(node_probability(ctx, ctx.s1, 1, -1), 1.0);
}

TEST(HittingMeasurement, OneShotReadsTheTargetsFromInstantOneAndChangesNothing) {
  simulation ctx;
  make_context(ctx, 2, 5, {{0, 0}, {-2, 1}});
  std::srand(5);
  random_state(ctx.s1);
  const amplitudes before = ctx.s1.amp;
  // Taken once before the loop: nothing evolves the state here and a one-shot measurement must not
  // alter it, so instants 1 to 4 all have to report this same sum.
  const double expected =
      node_probability(ctx, ctx.s1, 0, 0) + node_probability(ctx, ctx.s1, -2, 1);
  ASSERT_GT(expected, 0.0);
  for (int t = 1; t < ctx.instants; ++t) measure_instant(ctx, ctx.s1, 1, t);
  EXPECT_EQ(ctx.series.one_shot_prob_hit[0], 0.0);  // the initial state is never measured
  for (int t = 1; t < ctx.instants; ++t) {
    EXPECT_NEAR(ctx.series.one_shot_prob_hit[t], expected, 1e-15) << "t " << t;
    EXPECT_EQ(ctx.series.norm_factor[t], 1.0);
    EXPECT_EQ(ctx.series.first_time_hit[t], 0.0);
  }
  for (std::size_t e = 0; e < before.size(); ++e) {
    EXPECT_EQ(ctx.s1.amp[e].re, before[e].re);
    EXPECT_EQ(ctx.s1.amp[e].im, before[e].im);
  }
}

TEST(HittingMeasurement, DuplicateTargetCountsTwiceOneShotButOnceFirstPassage) {
  struct kase {
    int option;
    double factor;  // reported probability over the node's probability
  };
  for (const kase& c : {kase{1, 2.0}, kase{2, 1.0}, kase{3, 1.0}}) {
    simulation ctx;
    make_context(ctx, 1, 4, {{1, 0}, {-1, -1}, {1, 0}});
    std::srand(3);
    random_state(ctx.s1);
    const double p = node_probability(ctx, ctx.s1, 1, 0);
    const double q = node_probability(ctx, ctx.s1, -1, -1);
    // With p on the node listed twice and q on the other, one-shot reports 2p + q and first
    // passage p + q, since a node emptied by the measurement has nothing left to give again.
    const double want = c.factor * p + q;
    if (c.option == 1) {
      one_shot_probability_hit(ctx.lat, ctx.desc.targets, ctx.series, ctx.s1, 2);
      EXPECT_NEAR(ctx.series.one_shot_prob_hit[2], want, 1e-15);
    } else {
      first_time_prob_hit(ctx.lat, ctx.desc.targets, ctx.series, ctx.s1, 2, 2);
      EXPECT_NEAR(ctx.series.first_time_hit[2], want, 1e-15) << "option " << c.option;
      EXPECT_NEAR(ctx.series.norm_factor[2], 1.0 - want, 1e-15);
      EXPECT_EQ(node_probability(ctx, ctx.s1, 1, 0), 0.0);
      EXPECT_EQ(node_probability(ctx, ctx.s1, -1, -1), 0.0);
    }
  }
}

TEST(HittingMeasurement, FirstPassageRemovesTheTargetAndRenormalisesTheRest) {
  // One target holds probability 0.25 at instant 2 of a state of norm 1.
  simulation ctx;
  make_context(ctx, 2, 4, {{-1, 2}});
  const int hit = biject(ctx.lat, -1, 2);
  amplitude(ctx.s1, hit, 1) = complex{0.3, 0.4};  // |a|^2 = 0.25
  const int a = biject(ctx.lat, 0, 0), b = biject(ctx.lat, 2, -2);
  amplitude(ctx.s1, a, 0) = complex{0.5, 0.0};
  amplitude(ctx.s1, a, 2) = complex{0.0, -0.5};
  amplitude(ctx.s1, b, 3) = complex{std::sqrt(0.125), std::sqrt(0.125)};
  const amplitudes before = ctx.s1.amp;
  ASSERT_NEAR(prob_test(ctx.s1), 1.0, 1e-15);

  measure_instant(ctx, ctx.s1, 2, 2);

  EXPECT_NEAR(ctx.series.first_time_hit[2], 0.25, 1e-15);
  EXPECT_NEAR(ctx.series.norm_factor[2], 0.75, 1e-15);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(amplitude(ctx.s1, hit, k).re, 0.0);
    EXPECT_EQ(amplitude(ctx.s1, hit, k).im, 0.0);
  }
  // norm_factor is a probability, so amplitudes are divided by its square root: 0.5 becomes about
  // 0.577, and the surviving 0.75 returns to 1.
  const double f = 1.0 / std::sqrt(0.75);
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    if (n == hit) continue;
    for (int k = 0; k < 4; ++k) {
      const complex was = before[static_cast<std::size_t>(4 * n + k)];
      EXPECT_NEAR(amplitude(ctx.s1, n, k).re, was.re * f, 1e-15);
      EXPECT_NEAR(amplitude(ctx.s1, n, k).im, was.im * f, 1e-15);
    }
  }
  EXPECT_NEAR(prob_test(ctx.s1), 1.0, 1e-14);
  EXPECT_EQ(ctx.series.av_hitting_time[2], 0.0);  // option 2 keeps the running sums at 0
  EXPECT_EQ(ctx.series.concurrent_hit_time[2], 0.0);
  EXPECT_EQ(ctx.series.certain_hit_instant, -1);
}

TEST(HittingMeasurement, RunningSumsFollowTheConditionalFirstPassageProbabilities) {
  // Independent oracle: evolve an unnormalised copy that is only absorbed at
  // the targets. F(t), the mass it loses at t, is the absolute first-passage
  // probability; the conditional one is F(t) / (1 - sum of earlier F).
  const std::vector<target> targets = {{0, 1}, {-1, -1}, {0, 1}};
  simulation ctx;
  const int steps = 12;
  make_context(ctx, 1, steps, targets);
  std::srand(2024);
  random_state(ctx.s1);
  state absorbed = ctx.s1;

  double survived = 1.0, sum_tf = 0.0, sum_f = 0.0;
  for (int t = 1; t < steps; ++t) {
    rotate(ctx.s1);
    rotate(absorbed);
    double F = 0.0;
    if (t >= 2) {
      // Each distinct target is absorbed once, although the list given to the walk repeats (0, 1);
      // a second pass would find zeros. With N = 1 the node indices are 1 * 3 + 2 = 5 and 0.
      for (const target& g : {target{0, 1}, target{-1, -1}}) {
        const int n = (g.i + 1) * 3 + (g.j + 1);
        for (int k = 0; k < 4; ++k) {
          complex& a = absorbed.amp[static_cast<std::size_t>(4 * n + k)];
          F += a.re * a.re + a.im * a.im;
          a = complex{0.0, 0.0};
        }
      }
    }
    // Divides by the mass that survived up to this instant, so survived is reduced only
    // afterwards. For example, losses of 0.2 at instants 2 and 3 give f = 0.2 / 1 = 0.2, then 0.2
    // / 0.8 = 0.25.
    const double f = F / survived;
    survived -= F;
    sum_tf += t * f;
    sum_f += f;

    measure_instant(ctx, ctx.s1, 3, t);
    EXPECT_NEAR(ctx.series.first_time_hit[t], f, 1e-12) << "t " << t;
    EXPECT_NEAR(ctx.series.av_hitting_time[t], sum_tf, 1e-11) << "t " << t;
    EXPECT_NEAR(ctx.series.concurrent_hit_time[t], sum_f, 1e-12) << "t " << t;
    // The renormalised state is the absorbed one brought back to norm 1.
    EXPECT_NEAR(prob_test(ctx.s1), 1.0, 1e-12) << "t " << t;
  }
  EXPECT_GT(sum_f, 0.0);  // the walk did meet the targets
  EXPECT_GT(survived, 0.0);
}

TEST(HittingMeasurement, RunningSumsAtInstantZeroStartFromNothing) {
  simulation ctx;
  make_context(ctx, 1, 3, {{0, 0}});
  ctx.series.av_hitting_time[0] = 7.0;  // must be overwritten, not added to
  ctx.series.concurrent_hit_time[0] = 7.0;
  // Instant 0 has no predecessor to add to: the time-weighted sum is 0 * 0.3 = 0 and the plain one
  // is 0.3 itself.
  ctx.series.first_time_hit[0] = 0.3;
  average_hitting_time(ctx.series, 0);
  concurrent_hitting_time(ctx.series, 0);
  EXPECT_EQ(ctx.series.av_hitting_time[0], 0.0);
  EXPECT_EQ(ctx.series.concurrent_hit_time[0], 0.3);
}

TEST(HittingMeasurement, TargetsOffTheLatticeAreSkipped) {
  simulation ctx;
  // Coordinates run from -1 to 1, so the first two targets lie outside. A check on the node index
  // alone would miss one of them: (0, -2) gives 1 * 3 - 1 = 2, which is the index of node (-1, 1).
  make_context(ctx, 1, 3, {{2, 0}, {0, -2}, {0, 0}});
  for (complex& a : ctx.s1.amp) a = complex{1.0 / 6.0, 0.0};  // 36 slots
  one_shot_probability_hit(ctx.lat, ctx.desc.targets, ctx.series, ctx.s1, 1);
  EXPECT_NEAR(ctx.series.one_shot_prob_hit[1], 4.0 / 36.0, 1e-15);
  first_time_prob_hit(ctx.lat, ctx.desc.targets, ctx.series, ctx.s1, 2, 2);
  EXPECT_NEAR(ctx.series.first_time_hit[2], 4.0 / 36.0, 1e-15);
  EXPECT_NEAR(prob_test(ctx.s1), 32.0 / 36.0, 1e-15);
}

TEST(HittingMeasurement, CertainHitEmptiesTheStateOnceWithOneNote) {
  struct kase {
    const char* name;
    std::vector<target> targets;
    std::vector<std::pair<target, complex>> amplitudes;  // (node, coin 0 amplitude)
  };
  // An amplitude, not a probability: its square is 1/3, and three such squares may miss 1 by a
  // rounding error, a case that must still count as a certain hit.
  const double third = 1.0 / std::sqrt(3.0);
  const std::vector<kase> cases = {
      {"all on one target", {{1, 1}}, {{{1, 1}, {0.6, 0.8}}}},
      {"spread over three targets, sum 1 up to rounding",
       {{-1, 0}, {0, 1}, {1, -1}},
       {{{-1, 0}, {third, 0.0}}, {{0, 1}, {0.0, third}}, {{1, -1}, {-third, 0.0}}}},
      {"listed twice", {{0, 0}, {0, 0}}, {{{0, 0}, {0.0, -1.0}}}},
  };
  for (const kase& c : cases) {
    simulation ctx;
    make_context(ctx, 1, 7, c.targets);
    for (const auto& [g, a] : c.amplitudes) amplitude(ctx.s1, biject(ctx.lat, g.i, g.j), 0) = a;

    ::testing::internal::CaptureStderr();
    // The amplitudes stay on the targets through instant 1, which first passage skips, so the hit
    // falls at instant 2. Capturing stderr around the whole loop lets a repeated note at a later
    // instant be counted.
    for (int t = 1; t < ctx.instants; ++t) measure_instant(ctx, ctx.s1, 3, t);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(ctx.series.certain_hit_instant, 2) << c.name;
    EXPECT_NEAR(ctx.series.first_time_hit[2], 1.0, 1e-12) << c.name;
    // Exactly zero, with no tolerance: a leftover of order 1e-16 scaled up by its own norm would
    // come back as a full state.
    EXPECT_EQ(prob_test(ctx.s1), 0.0) << c.name;
    for (int t = 3; t < ctx.instants; ++t) {
      EXPECT_EQ(ctx.series.first_time_hit[t], 0.0) << c.name << " t " << t;
      EXPECT_EQ(ctx.series.norm_factor[t], 1.0) << c.name << " t " << t;
    }
    for (int t = 0; t < ctx.instants; ++t) {
      EXPECT_TRUE(std::isfinite(ctx.series.first_time_hit[t])) << c.name;
      EXPECT_TRUE(std::isfinite(ctx.series.av_hitting_time[t])) << c.name;
      EXPECT_TRUE(std::isfinite(ctx.series.concurrent_hit_time[t])) << c.name;
    }
    for (const complex& a : ctx.s1.amp) {
      EXPECT_TRUE(std::isfinite(a.re) && std::isfinite(a.im)) << c.name;
    }
    // The later instants add nothing, so both sums keep their values from instant 2: 1 for the
    // plain sum and 2 * 1 = 2 for the time-weighted one.
    EXPECT_NEAR(ctx.series.concurrent_hit_time[ctx.instants - 1], 1.0, 1e-12) << c.name;
    EXPECT_NEAR(ctx.series.av_hitting_time[ctx.instants - 1], 2.0, 1e-12) << c.name;

    std::size_t notes = 0;
    for (std::size_t p = err.find("note:"); p != std::string::npos; p = err.find("note:", p + 1))
      ++notes;
    EXPECT_EQ(notes, 1u) << c.name << ": " << err;
    EXPECT_NE(err.find("instant 2"), std::string::npos) << c.name << ": " << err;
  }
}

}  // namespace
}  // namespace duowalk
