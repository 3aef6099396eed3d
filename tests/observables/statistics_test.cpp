/*
 * Compares the position statistics of a walk state with values worked out by hand. A helper puts
 * chosen probabilities on a small lattice and runs the statistics, leaving results at instant 0 of
 * ctx.series for the tests to read. The last test needs no state: it writes entropies straight
 * into the series and checks the value formed from them.
 */
#include "observables/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "walk/creation.h"
#include "model/lattice.h"
#include "model/state.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

struct weight {
  int i, j;
  double p;
};

// Puts probability p on coin 0 of each listed node and computes every
// position statistic of that instant.
void measure(simulation& ctx, const std::vector<weight>& ws) {
  ctx.lat.N = 2;
  ctx.lat.Edges = 4;
  ctx.instants = 1;
  initialize_global_variables(ctx);
  for (const weight& w : ws)
    amplitude(ctx.s1, biject(ctx.lat, w.i, w.j), 0) = {std::sqrt(w.p), 0.0};
  sum_prop_pos(ctx, ctx.s1);
  mean_distance_xy(ctx, ctx.s1);
  mean_value_xy(ctx, ctx.s1);
  covariance_xy(ctx, ctx.s1);
  entropy_x(ctx);
  entropy_y(ctx);
  entropy_xy(ctx);
  // Gets just the series and the instant, so the three entropies must already be stored there when
  // it runs.
  mutual_info_Shannon(ctx.series, ctx.t_counter);
}

TEST(PositionStatistics, TableOfSmallDistributions) {
  struct Case {
    const char* name;
    std::vector<weight> ws;
    // dist is the mean of |x - y| and entropies are in bits. Half norm at (2, 0) gives mean_x = 2
    // * 0.5 = 1, each entropy -0.5 * log2(0.5) = 0.5 and ixy = 0.5 + 0.5 - 0.5 = 0.5; nothing is
    // divided by the total.
    double mean_x, mean_y, cov, dist, hx, hy, hxy, ixy;
  } cases[] = {
      {"one node", {{2, -1, 1.0}}, 2, -1, 0, 3, 0, 0, 0, 0},
      {"bunched", {{-1, -1, 0.5}, {1, 1, 0.5}}, 0, 0, 1, 0, 1, 1, 1, 1},
      {"anti-bunched", {{-1, 1, 0.5}, {1, -1, 0.5}}, 0, 0, -1, 2, 1, 1, 1, 1},
      {"independent",
       {{-1, -1, 0.25}, {-1, 1, 0.25}, {1, -1, 0.25}, {1, 1, 0.25}},
       0,
       0,
       0,
       1,
       1,
       1,
       2,
       0},
      {"half norm at (2, 0)", {{2, 0, 0.5}}, 1, 0, 0, 1, 0.5, 0.5, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    simulation ctx;
    measure(ctx, c.ws);
    EXPECT_NEAR(ctx.series.mean_x[0], c.mean_x, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.mean_y[0], c.mean_y, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.mean_dist[0], c.dist, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.H_x[0], c.hx, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.H_y[0], c.hy, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.H_xy[0], c.hxy, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.I_xy[0], c.ixy, 1e-14) << c.name;
    EXPECT_NEAR(ctx.series.xy_cov[0], c.cov, 1e-14) << c.name;
  }
}

TEST(PositionStatistics, TinyProbabilitiesStillCountOnlyZeroIsSkipped) {
  simulation ctx;
  measure(ctx, {{0, 0, 1e-300}});
  EXPECT_GT(ctx.series.H_xy[0], 0.0);
  // About 9.97e-298, or 1e-300 times 996.6 bits, so a cutoff on small probabilities would fail
  // even at this tolerance.
  EXPECT_NEAR(ctx.series.H_xy[0], -1e-300 * std::log(1e-300) / std::log(2.0), 1e-310);
  EXPECT_FALSE(std::isnan(ctx.series.H_x[0]));
}

TEST(PositionStatistics, VonNeumannMutualInformationUsesTheCoinEntropy) {
  simulation ctx;
  ctx.lat.N = 1;
  ctx.lat.Edges = 4;
  ctx.instants = 3;
  initialize_global_variables(ctx);
  ctx.t_counter = 2;
  ctx.series.S_x[2] = 0.7;
  ctx.series.S_y[2] = 0.4;
  ctx.series.S_c[2] = 0.25;
  mutual_info_von_Neumann(ctx.series, ctx.t_counter);
  // 0.7 + 0.4 - 0.25 = 0.85, stored in the slot that t_counter selects.
  EXPECT_DOUBLE_EQ(ctx.series.Iv_xy[2], 0.85);
  EXPECT_EQ(ctx.series.Iv_xy[1], 0.0);
}

}  // namespace
}  // namespace duowalk
