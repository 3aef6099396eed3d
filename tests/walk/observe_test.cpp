#include "walk/observe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "walk/creation.h"
#include "topology/cycle.h"
#include "base/vector_width.h"
#include "model/state.h"
#include "literal/walk.h"

namespace duowalk {
namespace {

void random_state_context(simulation& ctx, int N, unsigned seed, bool switches,
                          bool empty_nodes = true) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = 2;
  ctx.options.marginals = true;
  initialize_global_variables(ctx);
  circ(ctx.lat, ctx.shifts);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (complex& a : ctx.s1.amp) a = {u(gen), u(gen)};
  // some exactly empty nodes, as a walk's light cone leaves them
  for (std::size_t n = 1; empty_nodes && n < ctx.s1.amp.size() / 4; n += 3)
    for (int c = 0; c < 4; ++c) ctx.s1.amp[4 * n + c] = {0.0, 0.0};
  // else a node whose probability is below the smallest normal number, the
  // rest all normal
  if (!empty_nodes)
    for (int c = 0; c < 4; ++c) ctx.s1.amp[4 * 5 + c] = {c == 1 ? 1e-160 : 0.0, 0.0};
  const double norm = std::sqrt(prob_test(ctx.s1));
  for (complex& a : ctx.s1.amp) a = {a.re / norm, a.im / norm};
  ctx.dist.P_av.assign(ctx.dist.P_av.size(), 0.25);  // an earlier instant's sum
  if (switches)
    ctx.desc.S_x = ctx.desc.S_y = ctx.desc.Iv_xy = ctx.desc.discord = ctx.desc.E_f = true;
}

TEST(RecordObservables, OnePassFormEqualsTheRoutineByRoutineForm) {
  for (int N : {0, 1, 3, 6})
    for (unsigned seed : {1u, 2u}) {
      const bool switches = seed == 2;
      simulation fast, literal;
      random_state_context(fast, N, seed, switches);
      random_state_context(literal, N, seed, switches);
      record_observables(fast, 1);
      record_observables_literal(literal, 1);
      const std::string where = "N=" + std::to_string(N) + " seed=" + std::to_string(seed);
      for (int n = 0; n < fast.lat.Nodes; ++n) {
        ASSERT_NEAR(fast.dist.P[n], literal.dist.P[n], 1e-15) << where;
        ASSERT_NEAR(fast.dist.P_av[n], literal.dist.P_av[n], 1e-15) << where;
      }
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          EXPECT_NEAR(at(fast.dens.rho_c, a, b).re, at(literal.dens.rho_c, a, b).re, 1e-14)
              << where;
          EXPECT_NEAR(at(fast.dens.rho_c, a, b).im, at(literal.dens.rho_c, a, b).im, 1e-14)
              << where;
        }
      const std::vector<double> series_set::*series[] = {
          &series_set::mean_x,    &series_set::mean_y, &series_set::xy_cov,
          &series_set::mean_dist, &series_set::H_x,    &series_set::H_y,
          &series_set::H_xy,      &series_set::I_xy,   &series_set::S_c,
          &series_set::H_c,       &series_set::S_x,    &series_set::S_y,
          &series_set::Iv_xy,     &series_set::S_y_pi, &series_set::quantum_discord,
          &series_set::E_f};
      for (auto member : series) {
        EXPECT_EQ((fast.series.*member)[0], 0.0) << where;  // other instants untouched
        EXPECT_NEAR((fast.series.*member)[1], (literal.series.*member)[1], 1e-10) << where;
      }
      // Each walker's distribution and the coincidence, instant 0 untouched.
      const int n1 = fast.lat.Nodes1D;
      for (auto member : {&series_set::P_x, &series_set::P_y})
        for (int i = 0; i < n1; ++i) {
          EXPECT_EQ((fast.series.*member)[i], 0.0) << where;
          EXPECT_NEAR((fast.series.*member)[n1 + i], (literal.series.*member)[n1 + i], 1e-14)
              << where << ", i = " << i - N;
        }
      EXPECT_EQ(fast.series.coincidence[0], 0.0) << where;
      EXPECT_NEAR(fast.series.coincidence[1], literal.series.coincidence[1], 1e-14) << where;
      EXPECT_GT(fast.series.coincidence[1], 0.0) << where;
    }
}

}  // namespace
}  // namespace duowalk

namespace duowalk {
namespace {

// The pass on the vectors that `wide` allows (256 bits: allow_512 false)
// against the 128-bit one, on the same random state: the same bits of rho_c,
// P, P_av and the series.
void expect_same_as_narrow(bool allow_512) {
  // Rows of 3, 9, 15 and 25 nodes: the 512-bit pass's eight nodes at a time
  // and the rest one by one, the 256-bit pass's four at a time; with every
  // third node empty, or with all nodes but one of normal probability (that
  // one below the normal numbers), so that eight nodes of the first row go
  // through the vector's logarithms.
  for (const auto& [N, empty_nodes] : {std::pair{1, true}, {4, true}, {7, true}, {12, false}}) {
    simulation wide, narrow;
    random_state_context(wide, N, 5, false, empty_nodes);
    random_state_context(narrow, N, 5, false, empty_nodes);
    allow_wide_vectors(true);
    allow_512_bit_vectors(allow_512);
    record_observables(wide, 1);
    allow_wide_vectors(false);
    record_observables(narrow, 1);
    allow_wide_vectors(true);
    allow_512_bit_vectors(true);
    const std::string where = "N=" + std::to_string(N);
    EXPECT_EQ(std::memcmp(wide.dens.rho_c.data(), narrow.dens.rho_c.data(), 16 * sizeof(complex)),
              0)
        << where;
    EXPECT_NE(at(wide.dens.rho_c, 0, 1).im, 0.0) << where;  // a complex state's coherence
    EXPECT_EQ(wide.dist.P, narrow.dist.P) << where;
    EXPECT_EQ(wide.dist.P_av, narrow.dist.P_av) << where;
    for (auto member :
         {&series_set::mean_x, &series_set::mean_y, &series_set::xy_cov, &series_set::mean_dist,
          &series_set::H_x, &series_set::H_y, &series_set::H_xy, &series_set::S_c})
      EXPECT_EQ((wide.series.*member)[1], (narrow.series.*member)[1]) << where;
  }
}

TEST(RecordObservables, WideAndNarrowPassesGiveTheSameNumbers) {
  // rho_c taken two entries per 256-bit vector (where the processor has
  // them) against the one-entry form: the same bits, P and the sums too.
  expect_same_as_narrow(false);
}

TEST(RecordObservables, Passes512BitAndNarrowGiveTheSameNumbers) {
  // Eight nodes per 512-bit vector where the processor has AVX-512.
  allow_512_bit_vectors(true);
  if (!vectors_512_in_use()) GTEST_SKIP() << "no AVX-512 on this processor";
  expect_same_as_narrow(true);
}

}  // namespace
}  // namespace duowalk
