#include "observables/entanglement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/walk_states.h"
#include "base/threads.h"
#include "walk/observe.h"
#include "model/reach.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

using namespace testing;

const double ln2 = std::log(2.0);

// E_f as the walk loop computes it: rho_c first, then the entanglement.
double entanglement(simulation& ctx) {
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  return Entanglement_of_formation(ctx.lat, ctx.s1, ctx.options.spectra, ctx.dens);
}

double walker1_position_entropy(simulation& ctx) {
  rho_x(ctx.lat, ctx.s1, ctx.dens);
  return von_neumann_entropy(ctx.options.spectra, ctx.dens.X_p);
}

TEST(EntanglementOfFormation, StatesWithKnownEntanglement) {
  const double h = std::sqrt(0.5);
  const coin_vector c0{complex{1, 0}, {}, {}, {}}, c1{complex{}, {1, 0}, {}, {}};
  const coin_vector mixed{complex{0.5, 0}, {0, 0.5}, {-0.5, 0}, {0.5, 0}};
  struct Case {
    const char* name;
    std::function<void(simulation&, std::mt19937&)> build;
    double E_f;
  } cases[] = {
      {"all probability at one node",
       [](simulation& ctx, std::mt19937& gen) { add_at(ctx, 1, -1, random_coin(gen)); }, 0.0},
      {"product f(i) g(j) c",
       [](simulation& ctx, std::mt19937& gen) {
         product_state(ctx, random_unit(gen, 5), random_unit(gen, 5), random_coin(gen));
       },
       0.0},
      // Walker 1 alone is in an equal mixture of -1 and +1, but each coin
      // eigenvector picks out a single node.
      {"1/2 at (-1,-1) with coin 0 and 1/2 at (1,1) with coin 1",
       [&](simulation& ctx, std::mt19937&) {
         add_at(ctx, -1, -1, c0, {h, 0});
         add_at(ctx, 1, 1, c1, {h, 0});
       },
       0.0},
      {"equal superposition of (-2, 1) and (1, 0) with one coin",
       [&](simulation& ctx, std::mt19937&) {
         add_at(ctx, -2, 1, mixed, {h, 0});
         add_at(ctx, 1, 0, mixed, {0, h});
       },
       ln2},
  };
  // Exact spectra give the same values, to rounding.
  std::vector<std::pair<spectra_mode, double>> modes = {{spectra_mode::qr, 1e-10}};
  if (exact_spectra_available()) modes.push_back({spectra_mode::exact, 1e-13});
  for (const auto& [mode, tolerance] : modes) {
    std::mt19937 gen(41);
    for (const Case& c : cases) {
      simulation ctx;
      ctx.options.spectra = mode;
      make_lattice(ctx, 2);
      c.build(ctx, gen);
      EXPECT_NEAR(entanglement(ctx), c.E_f, tolerance) << c.name;
    }
  }
}

TEST(EntanglementOfFormation, TwoNodeMixtureHasZeroWhileWalkerOneAloneHasLn2) {
  simulation ctx;
  make_lattice(ctx, 2);
  add_at(ctx, -1, -1, {complex{1, 0}, {}, {}, {}}, {std::sqrt(0.5), 0});
  add_at(ctx, 1, 1, {complex{}, {1, 0}, {}, {}}, {std::sqrt(0.5), 0});
  EXPECT_NEAR(walker1_position_entropy(ctx), ln2, 1e-14);
  EXPECT_NEAR(entanglement(ctx), 0.0, 1e-10);
}

TEST(EntanglementOfFormation, OneCoinEverywhereGivesWalkerOnesPositionEntropy) {
  // psi(i, j) = phi(i, j) c: rho_c = c c^H, and the eigenvector 1 projects
  // out phi itself, so E_f = S(X_p), with either kind of spectrum.
  std::vector<spectra_mode> modes = {spectra_mode::qr};
  if (exact_spectra_available()) modes.push_back(spectra_mode::exact);
  for (spectra_mode mode : modes) {
    std::mt19937 gen(17);
    simulation ctx;
    ctx.options.spectra = mode;
    make_lattice(ctx, 2);
    const std::vector<complex> phi = random_unit(gen, ctx.lat.Nodes);
    const coin_vector c = random_coin(gen);
    for (int n = 0; n < ctx.lat.Nodes; ++n)
      for (int k = 0; k < 4; ++k) amplitude(ctx.s1, n, k) = c_mult(phi[n], c[k]);
    const double S_x = walker1_position_entropy(ctx);
    EXPECT_GT(S_x, 0.5);  // phi is entangled
    EXPECT_NEAR(entanglement(ctx), S_x, 1e-9);
  }
}

TEST(EntanglementOfFormation, TwoIdenticalWalkersInAProductStateHaveNone) {
  // rho_c = rho (x) rho has the repeated eigenvalue l_a l_b of a (x) b and
  // b (x) a. Any basis of that eigenspace diagonalises rho_c, but only the
  // product one leaves product conditional states; both kinds of spectra
  // must find E_f = 0 (the exact one keeps the QR iteration's basis there).
  std::vector<spectra_mode> modes = {spectra_mode::qr};
  if (exact_spectra_available()) modes.push_back(spectra_mode::exact);
  for (int seed : {1, 2, 3}) {
    std::mt19937 gen(seed);
    const std::vector<complex> a = random_unit(gen, 10);  // walker state on 5 sites x 2 coins
    for (spectra_mode mode : modes) {
      simulation ctx;
      ctx.options.spectra = mode;
      make_lattice(ctx, 2);
      two_walker_product(ctx, a, a);
      EXPECT_GT(walker1_position_entropy(ctx),
                0.3);  // each walker's own position-coin entanglement
      EXPECT_NEAR(entanglement(ctx), 0.0, 1e-10) << "seed " << seed;
    }
  }
}

TEST(EntanglementOfFormation, WeightsEachConditionalEntropyByItsEigenvalue) {
  // psi = sqrt(0.3) Bell(-1, 1) c1 + sqrt(0.7) |0, 0> c2 with orthonormal,
  // non-basis c1 and c2: the c1 branch carries ln 2, the c2 branch nothing.
  const double h = std::sqrt(0.5);
  const coin_vector c1{complex{h, 0}, {0, h}, {}, {}}, c2{complex{}, {}, {h, 0}, {-h, 0}};
  simulation ctx;
  make_lattice(ctx, 2);
  const double w1 = std::sqrt(0.3) * h;
  add_at(ctx, -1, -1, c1, {w1, 0});
  add_at(ctx, 1, 1, c1, {0, w1});
  add_at(ctx, 0, 0, c2, {std::sqrt(0.7), 0});
  EXPECT_NEAR(entanglement(ctx), 0.3 * ln2, 1e-10);
}

TEST(EntanglementOfFormation, ChangesNothingInTheContextAndErasesItsScratch) {
  std::mt19937 gen(23);
  simulation ctx;
  make_lattice(ctx, 2);
  random_state(ctx, gen);
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  const amplitudes s1 = ctx.s1.amp;
  const std::vector<complex> rho(ctx.dens.rho_c.data(), ctx.dens.rho_c.data() + 16);
  const double E_f = Entanglement_of_formation(ctx.lat, ctx.s1, ctx.options.spectra, ctx.dens);
  EXPECT_GT(E_f, 0.0);
  for (std::size_t e = 0; e < s1.size(); ++e) {
    EXPECT_EQ(ctx.s1.amp[e].re, s1[e].re);
    EXPECT_EQ(ctx.s1.amp[e].im, s1[e].im);
  }
  for (int e = 0; e < 16; ++e) {
    EXPECT_EQ(ctx.dens.rho_c.data()[e].re, rho[e].re);
    EXPECT_EQ(ctx.dens.rho_c.data()[e].im, rho[e].im);
  }
  EXPECT_EQ(Entanglement_of_formation(ctx.lat, ctx.s1, ctx.options.spectra, ctx.dens),
            E_f);  // nothing it depends on has moved
}

// With both reduced states' spectra on, the instant makes the four
// conditional states and the discord's outcomes beside those two
// decompositions: E_f, S_x, S_y and the discord come out as when each is
// taken on its own, on one thread and on three: bit for bit with the QR
// iteration, and with exact spectra (whose matrices BLAS forms in its own
// order, X_p from the conditional states) to 1e-10.
TEST(EntanglementOfFormation, BesideTheReducedStatesGivesTheSameBits) {
  for (const spectra_mode mode : {spectra_mode::qr, spectra_mode::exact})
    for (int threads : {1, 3}) {
      if (mode == spectra_mode::exact && !exact_spectra_available()) continue;  // no LAPACK
      set_thread_count(threads);
      std::mt19937 gen(31);
      simulation ctx;
      ctx.options.spectra = mode;
      make_lattice(ctx, 30, 2);
      random_state(ctx, gen);
      forget_reach(ctx.s1);
      ctx.desc.S_x = ctx.desc.S_y = ctx.desc.Iv_xy = ctx.desc.discord = ctx.desc.E_f = true;
      record_observables(ctx, 0);
      const std::string at =
          std::to_string(threads) + " threads" + (mode == spectra_mode::exact ? ", exact" : ", qr");
      const double E_f = Entanglement_of_formation(ctx.lat, ctx.s1, ctx.options.spectra,
                                                   ctx.dens);  // on the rho_c the instant left
      EXPECT_EQ(ctx.series.E_f[0], E_f) << at;
      EXPECT_GT(E_f, 0.0);
      const double tolerance = mode == spectra_mode::exact ? 1e-10 : 0.0;
      rho_x(ctx.lat, ctx.s1, ctx.dens);
      EXPECT_NEAR(ctx.series.S_x[0], von_neumann_entropy(ctx.options.spectra, ctx.dens.X_p),
                  tolerance)
          << at;
      rho_y(ctx.lat, ctx.s1, ctx.dens);
      EXPECT_NEAR(ctx.series.S_y[0], von_neumann_entropy(ctx.options.spectra, ctx.dens.Y_p),
                  tolerance)
          << at;
      entropy_truncated_measurements(ctx, 1);  // into the unused slot of instant 1
      EXPECT_EQ(ctx.series.S_y_pi[0], ctx.series.S_y_pi[1]) << at;
      EXPECT_GT(ctx.series.S_y_pi[0], 0.0);
      EXPECT_EQ(ctx.series.quantum_discord[0],
                ctx.series.S_x[0] - ctx.series.S_c[0] + ctx.series.S_y_pi[1])
          << at;
    }
  set_thread_count(0);
}

}  // namespace
}  // namespace duowalk
