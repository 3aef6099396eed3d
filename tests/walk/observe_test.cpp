#include "walk/observe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "walk/creation.h"
#include "topology/cycle.h"
#include "base/vector_width.h"
#include "model/state.h"
#include "literal/walk.h"

namespace duowalk {
namespace {

void random_state_context(context& ctx, int N, unsigned seed, bool switches) {
  ctx.N = N;
  ctx.Edges = 4;
  ctx.steps = 2;
  initialize_global_variables(ctx);
  circ(ctx);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (complex& a : ctx.s1.amp) a = {u(gen), u(gen)};
  // some exactly empty nodes, as a walk's light cone leaves them
  for (std::size_t n = 1; n < ctx.s1.amp.size() / 4; n += 3)
    for (int c = 0; c < 4; ++c) ctx.s1.amp[4 * n + c] = {0.0, 0.0};
  const double norm = std::sqrt(prob_test(ctx.s1));
  for (complex& a : ctx.s1.amp) a = {a.re / norm, a.im / norm};
  ctx.P_av.assign(ctx.P_av.size(), 0.25);  // an earlier instant's sum
  if (switches) ctx.vn_x = ctx.vn_y = ctx.vn_m_info = ctx.q_discord = ctx.ent_form = 1;
}

TEST(RecordObservables, OnePassFormEqualsTheRoutineByRoutineForm) {
  for (int N : {0, 1, 3, 6})
    for (unsigned seed : {1u, 2u}) {
      const bool switches = seed == 2;
      context fast, literal;
      random_state_context(fast, N, seed, switches);
      random_state_context(literal, N, seed, switches);
      record_observables(fast, 1);
      record_observables_literal(literal, 1);
      const std::string where = "N=" + std::to_string(N) + " seed=" + std::to_string(seed);
      for (int n = 0; n < fast.Nodes; ++n) {
        ASSERT_NEAR(fast.P[n], literal.P[n], 1e-15) << where;
        ASSERT_NEAR(fast.P_av[n], literal.P_av[n], 1e-15) << where;
      }
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          EXPECT_NEAR(at(fast.rho_c, a, b).re, at(literal.rho_c, a, b).re, 1e-14) << where;
          EXPECT_NEAR(at(fast.rho_c, a, b).im, at(literal.rho_c, a, b).im, 1e-14) << where;
        }
      const std::vector<double> context::*series[] = {
          &context::mean_x, &context::mean_y, &context::xy_cov, &context::mean_dist,
          &context::H_x,    &context::H_y,    &context::H_xy,   &context::I_xy,
          &context::S_c,    &context::H_c,    &context::S_x,    &context::S_y,
          &context::Iv_xy,  &context::S_y_pi, &context::quantum_discord, &context::E_f};
      for (auto member : series) {
        EXPECT_EQ((fast.*member)[0], 0.0) << where;  // other instants untouched
        EXPECT_NEAR((fast.*member)[1], (literal.*member)[1], 1e-10) << where;
      }
    }
}

}  // namespace
}  // namespace duowalk

namespace duowalk {
namespace {

TEST(RecordObservables, WideAndNarrowPassesGiveTheSameNumbers) {
  // rho_c taken two entries per 256-bit vector (where the processor has
  // them) against the one-entry form: the same bits, P and the sums too.
  for (int N : {1, 4, 7}) {
    context wide, narrow;
    random_state_context(wide, N, 5, false);
    random_state_context(narrow, N, 5, false);
    allow_wide_vectors(true);
    record_observables(wide, 1);
    allow_wide_vectors(false);
    record_observables(narrow, 1);
    allow_wide_vectors(true);
    const std::string where = "N=" + std::to_string(N);
    EXPECT_EQ(std::memcmp(wide.rho_c.data, narrow.rho_c.data, 16 * sizeof(complex)), 0) << where;
    EXPECT_NE(at(wide.rho_c, 0, 1).im, 0.0) << where;  // a complex state's coherence
    EXPECT_EQ(wide.P, narrow.P) << where;
    EXPECT_EQ(wide.P_av, narrow.P_av) << where;
    for (auto member : {&context::mean_x, &context::xy_cov, &context::mean_dist, &context::H_x,
                        &context::H_y, &context::H_xy, &context::S_c})
      EXPECT_EQ((wide.*member)[1], (narrow.*member)[1]) << where;
  }
}

}  // namespace
}  // namespace duowalk
