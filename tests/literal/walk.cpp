/*
 * Advances the walk by one step and records one instant with plain routines called in sequence. A
 * step works on cur, shifts it into buf and copies the result back, so cur holds the new state at
 * the end.
 */
#include "literal/walk.h"

#include "coins/joint_coin.h"
#include "literal/coins.h"
#include "literal/observables.h"
#include "literal/topology.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "observables/statistics.h"
#include "topology/shift_table.h"
#include "walk/observe.h"

namespace duowalk {

void shift_literal(simulation& ctx, const state& cur, state& buf) {
  const int N = ctx.lat.N;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int a = biject(ctx.lat, i, j);
      const int* row = shift_row(ctx.shifts.shift_cond_altered, a);
      // A row holds four pairs of target node and target coin; k = 3 reads row[6] and row[7]. buf
      // is not cleared, so an entry that no pair names keeps its old value.
      for (int k = 0; k < 4; ++k) amplitude(buf, row[2 * k], row[2 * k + 1]) = amplitude(cur, a, k);
    }
  forget_reach(buf);
}

void step_literal(simulation& ctx, state& cur, state& buf) {
  copy_shift_cond(ctx.lat, ctx.shifts);
  link_impurities(ctx.lat, ctx.desc, ctx.shifts, ctx.coins, ctx.rng);
  // Links, per-step coins and coin2D share one random stream, so changing their order changes the
  // walk drawn from a given seed.
  draw_per_step_coins(ctx.desc, ctx.coins, ctx.rng);
  coin2D(ctx.lat, ctx.desc, ctx.coins, ctx.rng, cur, buf);
  shift_literal(ctx, cur, buf);
  copy_state(cur, buf);
  forget_reach(cur);  // written node by node, not by the step
  forget_reach(buf);
}

void record_observables_literal(simulation& ctx, int t) {
  ctx.t_counter = t;
  state& s = ctx.s1;
  // P has to be current before P_av_actualization adds it to P_av.
  sum_prop_pos(ctx, s);
  mean_distance_xy(ctx, s);
  mean_value_xy(ctx, s);
  covariance_xy(ctx, s);
  P_av_actualization(ctx);
  position_trace_2D(ctx, s, ctx.lat.N);
  entropy_x(ctx);
  entropy_y(ctx);
  entropy_xy(ctx);
  mutual_info_Shannon(ctx.series, ctx.t_counter);
  spectral_observables(ctx, t);
}

}  // namespace duowalk
