// The spectral observables with exact spectra (LAPACK) beside those of the QR
// iteration, on the states of real walks, and their independence of the
// thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/entanglement.h"
#include "observables/walk_states.h"
#include "base/threads.h"
#include "support/lattice_fixture.h"
#include "walk/observe.h"
#include "walk/step.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

using namespace testing;

#define SKIP_WITHOUT_LAPACK() \
  if (!exact_spectra_available()) GTEST_SKIP() << "built without LAPACK"

// Two walkers on Hadamard lines (one shared line or two), started at the
// origin in the coin state `c`, after `steps` steps.
void walk(simulation& ctx, int N, int steps, const coin_vector& c, int coin2 = 0) {
  build_lattice(ctx, N, 1);
  for (auto& codes : ctx.coins.pos_coin) codes = {0, coin2};
  add_at(ctx, 0, 0, c);
  for (int t = 0; t < steps; ++t) step(ctx, ctx.s1, ctx.s2);
}

struct spectral_series {
  double S_c, S_x, S_y, Iv_xy, S_y_pi, quantum_discord, E_f;
};

spectral_series observe(simulation& ctx, spectra_mode mode) {
  ctx.options.spectra = mode;
  ctx.desc.S_x = ctx.desc.S_y = ctx.desc.Iv_xy = ctx.desc.discord = ctx.desc.E_f = true;
  ctx.series.S_y_pi[0] = 0.0;
  ctx.series.xy_cov[0] = ctx.series.mean_dist[0] = ctx.series.H_x[0] = ctx.series.H_y[0] =
      ctx.series.H_xy[0] = 0.0;
  record_observables(ctx, 0);
  return {ctx.series.S_c[0],   ctx.series.S_x[0],    ctx.series.S_y[0],
          ctx.series.Iv_xy[0], ctx.series.S_y_pi[0], ctx.series.quantum_discord[0],
          ctx.series.E_f[0]};
}

const double h = std::sqrt(0.5);
const coin_vector bell{complex{h, 0}, {}, {}, {0, h}};
const coin_vector plain{complex{}, {1, 0}, {}, {}};
const coin_vector mixed{complex{0.5, 0}, {0, 0.5}, {-0.5, 0}, {0.5, 0}};

TEST(SpectraModes, ExactAndQrAgreeOnWalkStates) {
  // The QR iteration stops once the diagonal moves by less than sqrt(1e-5)
  // in a step, so its entropies sit a few 1e-4 to 1e-3 from the exact ones.
  // The last case has a repeated eigenvalue of rho_c, where both modes take
  // the QR iteration's basis of the eigenspace.
  SKIP_WITHOUT_LAPACK();
  struct Case {
    const char* name;
    int N, steps;
    coin_vector c;
    int coin2;
  } cases[] = {
      {"shared Hadamard line, Bell coin", 8, 7, bell, 0},
      {"shared line past the wrap-around", 4, 11, mixed, 0},
      {"Hadamard and flip lines", 6, 6, mixed, 1},
      {"Hadamard and flip lines from |01>", 6, 6, plain, 1},
  };
  double largest_E_f = 0.0;
  for (const Case& c : cases) {
    simulation ctx;
    walk(ctx, c.N, c.steps, c.c, c.coin2);
    const spectral_series q = observe(ctx, spectra_mode::qr);
    const spectral_series e = observe(ctx, spectra_mode::exact);
    const double tol = 2e-3;
    EXPECT_NEAR(q.S_c, e.S_c, tol) << c.name;
    EXPECT_NEAR(q.S_x, e.S_x, tol) << c.name;
    EXPECT_NEAR(q.S_y, e.S_y, tol) << c.name;
    EXPECT_NEAR(q.Iv_xy, e.Iv_xy, tol) << c.name;
    EXPECT_NEAR(q.S_y_pi, e.S_y_pi, tol) << c.name;
    EXPECT_NEAR(q.quantum_discord, e.quantum_discord, tol) << c.name;
    EXPECT_NEAR(q.E_f, e.E_f, tol) << c.name;
    EXPECT_GT(e.S_x, 0.3) << c.name;  // the walks spread: these are not trivial zeros
    largest_E_f = std::max(largest_E_f, e.E_f);
  }
  EXPECT_GT(largest_E_f, 0.1);
}

TEST(SpectraModes, ExactEntropiesAreTheTrueSpectrumOfEachMatrix) {
  // The product of two walkers: exact S_c = S_x + S_y - the product's
  // position-coin entanglement splits, so S_y_pi = S_y and the discord
  // vanishes, without the QR iteration's few 1e-4.
  SKIP_WITHOUT_LAPACK();
  std::mt19937 gen(6);
  simulation ctx;
  make_lattice(ctx, 2);
  std::vector<complex> a(10), b(10);
  const std::vector<complex> ua = random_unit(gen, 6), ub = random_unit(gen, 6);
  for (int e = 0; e < 6; ++e) {
    a[2 + e] = ua[e];
    b[4 + e] = ub[e];
  }
  two_walker_product(ctx, a, b);
  const spectral_series e = observe(ctx, spectra_mode::exact);
  EXPECT_GT(e.S_y, 0.1);
  EXPECT_NEAR(e.S_y_pi, e.S_y, 1e-12);
  EXPECT_NEAR(e.quantum_discord, 0.0, 1e-12);
}

TEST(SpectraModes, GramRouteOfTheDiscordEqualsTheFullExactSpectrum) {
  // Each outcome's entropy from the 4 x 4 Gram matrix F^H F / p(a) against
  // the spectrum of the whole (2N+1) x (2N+1) conditional state Y(a).
  SKIP_WITHOUT_LAPACK();
  std::mt19937 gen(71);
  for (int N : {0, 1, 3, 6}) {
    simulation ctx;
    make_lattice(ctx, N);
    random_state(ctx, gen);
    if (N == 6)  // an empty outcome and a pure one
      for (int j = -N; j <= N; ++j)
        for (int k = 0; k < 4; ++k) {
          amplitude(ctx.s1, biject(ctx.lat, -2, j), k) = {};
          amplitude(ctx.s1, biject(ctx.lat, 4, j), k) =
              k == 1 ? complex{0.05 * j, 0.01} : complex{};
        }
    double expected = 0.0;
    matrix Y(ctx.lat.Nodes1D, ctx.lat.Nodes1D);
    for (int a = -N; a <= N; ++a) {
      Truncated_position_measurement(ctx.lat, ctx.s1, a, Y);
      double p = 0.0;
      for (int i = 0; i < ctx.lat.Nodes1D; ++i) p += at(Y, i, i).re;
      if (p == 0.0) continue;
      normalize_truncated_position_measurement(Y, p);
      expected += p * spectrum_entropy(hermitian_eigenvalues(Y));
    }
    ctx.options.spectra = spectra_mode::exact;
    entropy_truncated_measurements(ctx, 0);
    EXPECT_NEAR(ctx.series.S_y_pi[0], expected, 1e-10) << "N " << N;
    if (N > 0) {
      EXPECT_GT(expected, 0.3) << "N " << N;
    }
  }
}

TEST(SpectraModes, QrDiscordOnTheFactorEqualsTheIterationOnTheFormedStates) {
  // Every outcome occupied: sum p(a) entropy(QR_algorithm(Y(a))) with Y(a)
  // formed and normalised, against the iteration carried on the factor.
  std::mt19937 gen(72);
  simulation ctx;
  walk(ctx, 5, 9, mixed, 1);
  double expected = 0.0;
  matrix Y(ctx.lat.Nodes1D, ctx.lat.Nodes1D);
  int occupied = 0;
  for (int a = -ctx.lat.N; a <= ctx.lat.N; ++a) {
    Truncated_position_measurement(ctx.lat, ctx.s1, a, Y);
    double p = 0.0;
    for (int y = -ctx.lat.N; y <= ctx.lat.N; ++y)
      for (int c = 0; c < 4; ++c) p += c_abs_sq(amplitude(ctx.s1, biject(ctx.lat, a, y), c));
    if (p == 0.0) continue;
    ++occupied;
    normalize_truncated_position_measurement(Y, p);
    matrix E = QR_algorithm(Y);
    expected += p * entropy(E);
  }
  entropy_truncated_measurements(ctx, 0);
  EXPECT_GE(occupied, 6);
  EXPECT_GT(expected, 0.3);
  EXPECT_NEAR(ctx.series.S_y_pi[0], expected, 1e-10);
}

TEST(SpectraModes, EntanglementAndDiscordDoNotDependOnTheThreadCount) {
  // N = 24 is wide enough for the parallel regions.
  std::vector<spectra_mode> modes = {spectra_mode::qr};
  if (exact_spectra_available()) modes.push_back(spectra_mode::exact);
  simulation ctx;
  walk(ctx, 24, 12, bell, 1);
  for (spectra_mode mode : modes) {
    ctx.options.spectra = mode;
    double E_f[2], S_y_pi[2];
    for (int run = 0; run < 2; ++run) {
      set_thread_count(run == 0 ? 1 : 3);
      position_trace_2D(ctx, ctx.s1, ctx.lat.N);
      E_f[run] = Entanglement_of_formation(ctx.lat, ctx.s1, ctx.options.spectra, ctx.dens);
      ctx.series.S_y_pi[0] = 0.0;
      entropy_truncated_measurements(ctx, 0);
      S_y_pi[run] = ctx.series.S_y_pi[0];
    }
    set_thread_count(0);
    EXPECT_GT(E_f[0], 0.1);
    EXPECT_EQ(E_f[0], E_f[1]);
    EXPECT_EQ(S_y_pi[0], S_y_pi[1]);
  }
}

}  // namespace
}  // namespace duowalk
