#include "observables/discord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "linalg/qr.h"
#include "observables/density.h"
#include "observables/walk_states.h"
#include "base/threads.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

using namespace testing;

// The von Neumann entropies that precede the discord at instant 0, then the
// discord itself, as the walk loop orders them.
void record_discord(simulation& ctx) {
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  ctx.series.S_c[0] = von_neumann_entropy(ctx.options.spectra, ctx.dens.rho_c);
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  ctx.series.S_x[0] = von_neumann_entropy(ctx.options.spectra, ctx.dens.X_p);
  rho_y(ctx.lat, ctx.s1, ctx.dens);
  ctx.series.S_y[0] = von_neumann_entropy(ctx.options.spectra, ctx.dens.Y_p);
  entropy_truncated_measurements(ctx, 0);
  quantum_discord_calc(ctx.series, 0);
}

double walker1_probability(const simulation& ctx, int a) {
  double p = 0.0;
  for (int j = -ctx.lat.N; j <= ctx.lat.N; ++j)
    for (int k = 0; k < 4; ++k) p += c_abs_sq(amplitude(ctx.s1, biject(ctx.lat, a, j), k));
  return p;
}

TEST(QuantumDiscord, SingleNodeHasNone) {
  std::mt19937 gen(1);
  simulation ctx;
  make_lattice(ctx, 2);
  add_at(ctx, -1, 2, random_coin(gen));
  record_discord(ctx);
  EXPECT_NEAR(ctx.series.S_y_pi[0], 0.0, 1e-12);
  EXPECT_NEAR(ctx.series.quantum_discord[0], 0.0, 1e-10);
}

TEST(QuantumDiscord, ProductOfTwoWalkersLeavesWalkerTwoAloneAndHasNoDiscord) {
  std::mt19937 gen(6);
  simulation ctx;
  make_lattice(ctx, 2);
  // Each walker in its own random position-coin state on three sites.
  std::vector<complex> a(10), b(10);
  const std::vector<complex> ua = random_unit(gen, 6), ub = random_unit(gen, 6);
  for (int e = 0; e < 6; ++e) {
    a[2 + e] = ua[e];  // walker 1 on -1 .. 1
    b[4 + e] = ub[e];  // walker 2 on 0 .. 2
  }
  two_walker_product(ctx, a, b);
  record_discord(ctx);

  // Every outcome leaves walker 2 in its own reduced state Y_p.
  matrix Y(5, 5);
  for (int x = -2; x <= 2; ++x) {
    const double p = walker1_probability(ctx, x);
    Truncated_position_measurement(ctx.lat, ctx.s1, x, Y);
    for (int e = 0; e < 25; ++e) {
      EXPECT_NEAR(Y.data()[e].re, p * ctx.dens.Y_p.data()[e].re, 1e-15) << x;
      EXPECT_NEAR(Y.data()[e].im, p * ctx.dens.Y_p.data()[e].im, 1e-15) << x;
    }
  }

  EXPECT_GT(ctx.series.S_y[0], 0.1);
  EXPECT_GT(ctx.series.S_x[0], 0.1);
  EXPECT_NEAR(ctx.series.S_y_pi[0], ctx.series.S_y[0], 1e-10);
  // S_c = S_x + S_y for the product, up to where three separate iterations
  // stopped (each estimate a few 1e-4 short of the exact spectrum).
  EXPECT_NEAR(ctx.series.quantum_discord[0], 0.0, 2e-3);
}

TEST(QuantumDiscord, PositionEntangledPureStateHasDiscordEqualToItsEntropy) {
  // (|-1,-1> + |1,1>) / sqrt 2 with one coin: every outcome leaves a pure
  // state, so S_y_pi = 0 and the discord is S_x = ln 2.
  const double h = std::sqrt(0.5);
  const coin_vector c{complex{0.5, 0}, {0.5, 0}, {0, 0.5}, {0, -0.5}};
  simulation ctx;
  make_lattice(ctx, 2);
  add_at(ctx, -1, -1, c, {h, 0});
  add_at(ctx, 1, 1, c, {-h, 0});
  record_discord(ctx);
  EXPECT_NEAR(ctx.series.S_y_pi[0], 0.0, 1e-12);
  EXPECT_NEAR(ctx.series.S_c[0], 0.0, 1e-12);
  EXPECT_NEAR(ctx.series.quantum_discord[0], std::log(2.0), 1e-12);
}

TEST(QuantumDiscord, OutcomeWeightedSumOverOccupiedOutcomesOnly) {
  // Walker 1 at -2 (p = 0.2) or 1 (p = 0.8), walker 2 in a mixed state for
  // each; the three empty outcomes have p(a) = 0 and add nothing (no NaN).
  std::mt19937 gen(9);
  simulation ctx;
  make_lattice(ctx, 2);
  const int outcomes[2] = {-2, 1};
  const double weights[2] = {0.2, 0.8};
  double expected = 0.0;
  for (int o = 0; o < 2; ++o) {
    const std::vector<complex> u = random_unit(gen, 20);  // 5 positions x 4 coins
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 4; ++k)
        amplitude(ctx.s1, biject(ctx.lat, outcomes[o], j - 2), k) =
            scaled(u[4 * j + k], std::sqrt(weights[o]));
    // Its normalised conditional state, summed by hand.
    matrix Y(5, 5);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 4; ++k)
          at(Y, i, j) = c_sum(at(Y, i, j), c_mult(u[4 * i + k], c_conj(u[4 * j + k])));
    expected += weights[o] * von_neumann_entropy(ctx.options.spectra, Y);
  }
  ctx.series.S_y_pi[0] = 0.25;  // the conditional entropy is added onto the series
  entropy_truncated_measurements(ctx, 0);
  EXPECT_GT(expected, 0.5);
  EXPECT_NEAR(ctx.series.S_y_pi[0], 0.25 + expected, 1e-10);
}

TEST(QuantumDiscord, SameResultOnOneThreadAndOnMany) {
  // Wide enough for the parallel loops; walker 1 on five sites only, so that
  // most outcomes are empty and the test stays quick.
  std::mt19937 gen(77);
  simulation ctx;
  make_lattice(ctx, 24);
  const std::vector<complex> u = random_unit(gen, 5 * ctx.lat.Nodes1D * 4);
  for (int a = 0; a < 5; ++a)
    for (int e = 0; e < ctx.lat.Nodes1D * 4; ++e)
      ctx.s1.amp[4 * static_cast<std::size_t>(a + 20) * ctx.lat.Nodes1D + e] =
          u[static_cast<std::size_t>(a) * ctx.lat.Nodes1D * 4 + e];
  double S[2];
  std::vector<complex> X[2];
  for (int run = 0; run < 2; ++run) {
    set_thread_count(run == 0 ? 1 : 4);
    ctx.series.S_y_pi[0] = 0.0;
    entropy_truncated_measurements(ctx, 0);
    S[run] = ctx.series.S_y_pi[0];
    rho_y(ctx.lat, ctx.s1, ctx.dens);
    X[run].assign(ctx.dens.Y_p.data(), ctx.dens.Y_p.data() + ctx.lat.Nodes1D * ctx.lat.Nodes1D);
  }
  set_thread_count(0);
  EXPECT_GT(S[0], 0.5);
  EXPECT_EQ(S[0], S[1]);
  for (std::size_t e = 0; e < X[0].size(); ++e) {
    EXPECT_EQ(X[0][e].re, X[1][e].re);
    EXPECT_EQ(X[0][e].im, X[1][e].im);
  }
}

TEST(QuantumDiscord, ConditionalStateAndItsNormalisation) {
  std::mt19937 gen(13);
  simulation ctx;
  make_lattice(ctx, 1);
  random_state(ctx, gen);
  matrix Y(3, 3);
  Truncated_position_measurement(ctx.lat, ctx.s1, 1, Y);
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) {
      complex want{};
      for (int c = 0; c < 4; ++c)
        want = c_sum(want, c_mult(amplitude(ctx.s1, biject(ctx.lat, 1, i), c),
                                  c_conj(amplitude(ctx.s1, biject(ctx.lat, 1, j), c))));
      EXPECT_NEAR(at(Y, i + 1, j + 1).re, want.re, 1e-16);
      EXPECT_NEAR(at(Y, i + 1, j + 1).im, want.im, 1e-16);
    }
  const double p = walker1_probability(ctx, 1);
  EXPECT_NEAR(at(Y, 0, 0).re + at(Y, 1, 1).re + at(Y, 2, 2).re, p, 1e-15);
  normalize_truncated_position_measurement(Y, p);
  EXPECT_NEAR(at(Y, 0, 0).re + at(Y, 1, 1).re + at(Y, 2, 2).re, 1.0, 1e-15);
}

}  // namespace
}  // namespace duowalk
