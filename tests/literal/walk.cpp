#include "literal/walk.h"

#include <cmath>

#include "coins/joint_coin.h"
#include "literal/coins.h"
#include "literal/observables.h"
#include "literal/topology.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "observables/statistics.h"
#include "topology/shift_table.h"
#include "linalg/qr.h"
#include "model/observables.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/entanglement.h"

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
  draw_per_step_coins(ctx.desc, ctx.coins, ctx.rng);
  coin2D(ctx.lat, ctx.desc, ctx.coins, ctx.rng, cur, buf);
  shift_literal(ctx, cur, buf);
  // The collision phase: every amplitude where both walkers share a site, times e^(i phi).
  const double phi = ctx.desc.collision_phase;
  if (phi != 0.0)
    for (int i = -ctx.lat.N; i <= ctx.lat.N; ++i)
      for (int k = 0; k < 4; ++k) {
        complex& a = amplitude(buf, biject(ctx.lat, i, i), k);
        a = complex{a.re * std::cos(phi) - a.im * std::sin(phi),
                    a.re * std::sin(phi) + a.im * std::cos(phi)};
      }
  copy_state(cur, buf);
  forget_reach(cur);  // written node by node, not by the step
  forget_reach(buf);
}

void spectral_observables_literal(simulation& ctx, int t) {
  ctx.series.H_c[t] = entropy(ctx.dens.rho_c);
  ctx.series.S_c[t] = von_neumann_entropy(ctx.options.spectra, ctx.dens.rho_c);
  const auto on = [&](observable_switch s) { return switched_on(ctx.desc, s); };
  const bool with_x = on(observable_switch::vn_x), with_y = on(observable_switch::vn_y);
  if (with_x) {
    rho_x(ctx.lat, ctx.s1, ctx.dens);
    ctx.series.S_x[t] = von_neumann_entropy(ctx.options.spectra, ctx.dens.X_p);
  }
  if (with_y) {
    rho_y(ctx.lat, ctx.s1, ctx.dens);
    ctx.series.S_y[t] = von_neumann_entropy(ctx.options.spectra, ctx.dens.Y_p);
  }
  // The mutual information and the discord are taken beside both position states only.
  if (with_x && with_y && on(observable_switch::vn_m_info)) mutual_info_von_Neumann(ctx.series, t);
  if (with_x && with_y && on(observable_switch::q_discord)) {
    entropy_truncated_measurements(ctx, t);
    quantum_discord_calc(ctx.series, t);
  }
  if (on(observable_switch::ent_form))
    ctx.series.E_f[t] = Entanglement_of_formation(ctx.lat, ctx.s1, ctx.options.spectra, ctx.dens);
}

void record_observables_literal(simulation& ctx, int t) {
  ctx.t_counter = t;
  state& s = ctx.s1;
  sum_prop_pos(ctx, s);
  mean_distance_xy(ctx, s);
  mean_value_xy(ctx, s);
  covariance_xy(ctx, s);
  P_av_actualization(ctx);
  position_trace_2D(ctx, s, ctx.lat.N);
  entropy_x(ctx);
  entropy_y(ctx);
  entropy_xy(ctx);
  marginals_xy(ctx);
  mutual_info_Shannon(ctx.series, ctx.t_counter);
  spectral_observables_literal(ctx, t);
}

}  // namespace duowalk
