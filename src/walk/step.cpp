#include "walk/step.h"

#include <cstdio>

#include "coins/coin_catalogue.h"
#include "coins/joint_coin.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/entanglement.h"
#include "observables/hitting.h"
#include "observables/statistics.h"
#include "topology/broken_links.h"
#include "topology/shift_table.h"
#include "walk/lattice.h"

namespace duowalk {

namespace {

// This step's broken links, then walker 1's and walker 2's per-step coins:
// the random draws that precede the coin half, in their fixed order.
void prepare_step(context& ctx) {
  copy_shift_cond(ctx);
  link_impurities(ctx);
  if (ctx.varying_coin_each_step_1 == 1) random_matrix_1D_31(ctx, 0, ctx.randomt_1);
  if (ctx.varying_coin_each_step_2 == 1) random_matrix_1D_32(ctx, 0, ctx.randomt_2);
}

// dst[dest(a, k)] = src[a, k] for every slot, in node order.
void scatter(const context& ctx, const state& src, state& dst) {
  const int* table = ctx.shift_cond_altered.data();
  const complex* from = src.amp.data();
  complex* to = dst.amp.data();
  const long slots = static_cast<long>(ctx.Nodes) * 4;
  for (long e = 0; e < slots; ++e) {
    const int* entry = table + 2 * e;
    to[static_cast<long>(entry[0]) * 4 + entry[1]] = from[e];
  }
}

}  // namespace

void shift_literal(context& ctx, const state& cur, state& buf) {
  const int N = ctx.N;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int a = biject(ctx, i, j);
      const int* row = shift_row(ctx.shift_cond_altered, a);
      for (int k = 0; k < 4; ++k) amplitude(buf, row[2 * k], row[2 * k + 1]) = amplitude(cur, a, k);
    }
}

void step_literal(context& ctx, state& cur, state& buf) {
  prepare_step(ctx);
  coin2D(ctx, cur, buf);
  shift_literal(ctx, cur, buf);
  copy_state(cur, buf);
}

void step(context& ctx, state& cur, state& buf) {
  prepare_step(ctx);
  prepare_coins(ctx);
  apply_joint_coin(ctx, cur, buf);  // buf: the state after the coin
  // On a permutation every slot of cur is written once. Otherwise slots that
  // no entry names keep their post-coin value and later writes win.
  if (!ctx.shift_is_permutation) copy_state(cur, buf);
  scatter(ctx, buf, cur);
}

void measure_options(context& ctx, state& s, int option, int t, int first) {
  if (option == 1) {
    one_shot_probability_hit(ctx, s, t);
  } else if (option == 2) {
    first_time_prob_hit(ctx, s, first, t);
  } else if (option == 3) {
    first_time_prob_hit(ctx, s, first, t);
    average_hitting_time(ctx, t);
    concurrent_hitting_time(ctx, t);
  }
}

void record_observables(context& ctx, int t) {
  ctx.t_counter = t;
  state& s = ctx.s1;
  sum_prop_pos(ctx, s);
  mean_distance_xy(ctx, s);
  mean_value_xy(ctx, s);
  covariance_xy(ctx, s);
  P_av_actualization(ctx);

  position_trace_2D(ctx, s, ctx.N);
  ctx.H_c[t] = entropy(ctx.rho_c);
  ctx.S_c[t] = von_neumann_entropy(ctx, ctx.rho_c);

  entropy_x(ctx);
  entropy_y(ctx);
  entropy_xy(ctx);
  mutual_info_Shannon(ctx);

  if (ctx.vn_x == 1) {
    rho_x(ctx);
    ctx.S_x[t] = von_neumann_entropy(ctx, ctx.X_p);
  }
  if (ctx.vn_y == 1) {
    rho_y(ctx);
    ctx.S_y[t] = von_neumann_entropy(ctx, ctx.Y_p);
  }
  const bool vn_all = ctx.vn_m_info == 1 && ctx.vn_x == 1 && ctx.vn_y == 1;
  if (vn_all) mutual_info_von_Neumann(ctx);
  if (vn_all && ctx.q_discord == 1) {
    entropy_truncated_measurements(ctx, t);
    quantum_discord_calc(ctx, t);
  }
  if (ctx.ent_form == 1) ctx.E_f[t] = Entanglement_of_formation(ctx);
}

void qw_on_plane(context& ctx) {
  for (int t = 0; t < ctx.steps; ++t) {
    ctx.t_counter = t;
    std::printf("step = %d \n ", t);
    if (t > 0) {
      step(ctx, ctx.s1, ctx.s2);
      measure_options(ctx, ctx.s1, ctx.m_options, t, 2);
      normalize_state(ctx, ctx.s1, t);
    }
    record_observables(ctx, t);
    if (ctx.on_instant) ctx.on_instant(ctx, t);
  }
}

}  // namespace duowalk
