#include "literal/observables.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/threads.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "observables/discord.h"

namespace duowalk {

void copy_state_normalized(const simulation& ctx, state& dst, const state& src, int t) {
  const double f = std::sqrt(ctx.series.norm_factor[t]);
  const std::size_t n = src.amp.size();
  for (std::size_t e = 0; e < n; ++e) dst.amp[e] = complex{src.amp[e].re / f, src.amp[e].im / f};
  dst.reach = src.reach;
}

void sum_prop_pos(simulation& ctx, const state& s) {
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    double p = 0.0;
    for (int k = 0; k < 4; ++k) p += c_abs_sq(amplitude(s, n, k));
    ctx.dist.P[n] = p;
  }
  ctx.dist.P_reach = full_reach(ctx.lat.Nodes1D);
}

void P_av_actualization(simulation& ctx) {
  for (int n = 0; n < ctx.lat.Nodes; ++n) ctx.dist.P_av[n] += ctx.dist.P[n];
}

void erase_state(state& s) {
  s.amp.clear();
  s.amp.shrink_to_fit();
}

void mean_value_xy(simulation& ctx, const state& s) {
  const int t = ctx.t_counter;
  double mx = 0.0, my = 0.0;
  int pos[2];
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    bijinv(ctx.lat, pos, n);
    for (int c = 0; c < 4; ++c) {
      const double p = c_abs_sq(amplitude(s, n, c));
      mx += pos[0] * p;
      my += pos[1] * p;
    }
  }
  ctx.series.mean_x[t] = mx;
  ctx.series.mean_y[t] = my;
}

void covariance_xy(simulation& ctx, const state&) {
  const int t = ctx.t_counter;
  double cov = ctx.series.xy_cov[t];
  int pos[2];
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    bijinv(ctx.lat, pos, n);
    cov += static_cast<double>(pos[0] * pos[1]) * ctx.dist.P[n];
  }
  ctx.series.xy_cov[t] = cov - ctx.series.mean_x[t] * ctx.series.mean_y[t];
}

void mean_distance_xy(simulation& ctx, const state&) {
  const int t = ctx.t_counter;
  const int N = ctx.lat.N;
  double d = ctx.series.mean_dist[t];
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j)
      d += static_cast<double>(std::abs(i - j)) * ctx.dist.P[biject(ctx.lat, i, j)];
  ctx.series.mean_dist[t] = d;
}

void entropy_x(simulation& ctx) {
  const int t = ctx.t_counter;
  const int N = ctx.lat.N;
  for (int i = -N; i <= N; ++i) {
    double px = 0.0;
    for (int j = -N; j <= N; ++j) px += ctx.dist.P[biject(ctx.lat, i, j)];
    if (px != 0) ctx.series.H_x[t] = ctx.series.H_x[t] - px * std::log(px) / std::log(2.0);
  }
}

void entropy_y(simulation& ctx) {
  const int t = ctx.t_counter;
  const int N = ctx.lat.N;
  for (int j = -N; j <= N; ++j) {
    double py = 0.0;
    for (int i = -N; i <= N; ++i) py += ctx.dist.P[biject(ctx.lat, i, j)];
    if (py != 0) ctx.series.H_y[t] = ctx.series.H_y[t] - py * std::log(py) / std::log(2.0);
  }
}

void entropy_xy(simulation& ctx) {
  const int t = ctx.t_counter;
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    const double p = ctx.dist.P[n];
    if (p != 0) ctx.series.H_xy[t] = ctx.series.H_xy[t] - p * std::log(p) / std::log(2.0);
  }
}

void marginals_xy(simulation& ctx) {
  if (ctx.series.coincidence.empty()) return;  // a run that does not record them
  const int t = ctx.t_counter;
  const int N = ctx.lat.N, n1 = ctx.lat.Nodes1D;
  double same = 0.0;
  for (int i = -N; i <= N; ++i) {
    double px = 0.0, py = 0.0;
    for (int j = -N; j <= N; ++j) {
      px += ctx.dist.P[biject(ctx.lat, i, j)];
      py += ctx.dist.P[biject(ctx.lat, j, i)];
    }
    ctx.series.P_x[static_cast<std::size_t>(t) * n1 + i + N] = px;
    ctx.series.P_y[static_cast<std::size_t>(t) * n1 + i + N] = py;
    same += ctx.dist.P[biject(ctx.lat, i, i)];
  }
  ctx.series.coincidence[t] = same;
}

void position_trace_2D(simulation& ctx, const state& s, int n) {
  const int E = ctx.lat.Edges;
  complex acc[4][4] = {};
  // One pass over the nodes in (i, j) order; every sum keeps that order.
  for (int i = -n; i <= n; ++i)
    for (int j = -n; j <= n; ++j) {
      const complex* psi = s.amp.data() + static_cast<std::size_t>(biject(ctx.lat, i, j)) * 4;
      for (int a = 0; a < E; ++a)
        for (int b = 0; b < E; ++b) acc[a][b] = c_sum(acc[a][b], c_mult(psi[a], c_conj(psi[b])));
    }
  for (int a = 0; a < E; ++a)
    for (int b = 0; b < E; ++b) at(ctx.dens.rho_c, a, b) = acc[a][b];
}

void entropy_truncated_measurements(simulation& ctx, int t) {
  // The outcomes are independent: each one's p(a) and entropy go to its own
  // slot, and the weighted sum is taken afterwards in increasing a, so the
  // result does not depend on the number of threads.
  // Outcomes outside the reach have p(a) = 0 and add nothing.
  position_outcomes o = begin_position_outcomes(ctx.lat, ctx.s1);
  // The team is the one the other loops share (threads_for), so that the
  // thread library neither ends nor starts threads between them.
  [[maybe_unused]] const int team =
      outcomes_worth_sharing(ctx.options.spectra, o) ? threads_for(outcome_count(o)) : 1;
#pragma omp parallel if (team > 1) num_threads(team)
  {
    std::vector<complex> scaled;
#pragma omp for schedule(dynamic)
    for (int q = o.box.lo1; q <= o.box.hi1; ++q)
      position_outcome(ctx.lat, ctx.s1, ctx.options.spectra, o, q, scaled);
  }
  finish_position_outcomes(ctx.lat, ctx.s1, ctx.series, ctx.dens, o, t);
}

}  // namespace duowalk
