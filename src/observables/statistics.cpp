#include "observables/statistics.h"

#include <cmath>
#include <cstdlib>

#include "model/lattice.h"

namespace duowalk {

void mean_value_xy(context& ctx, const state& s) {
  const int t = ctx.t_counter;
  double mx = 0.0, my = 0.0;
  int pos[2];
  for (int n = 0; n < ctx.Nodes; ++n) {
    bijinv(ctx, pos, n);
    for (int c = 0; c < 4; ++c) {
      const double p = c_abs_sq(amplitude(s, n, c));
      mx += pos[0] * p;
      my += pos[1] * p;
    }
  }
  ctx.mean_x[t] = mx;
  ctx.mean_y[t] = my;
}

void covariance_xy(context& ctx, const state&) {
  const int t = ctx.t_counter;
  double cov = ctx.xy_cov[t];
  int pos[2];
  for (int n = 0; n < ctx.Nodes; ++n) {
    bijinv(ctx, pos, n);
    cov += static_cast<double>(pos[0] * pos[1]) * ctx.P[n];
  }
  ctx.xy_cov[t] = cov - ctx.mean_x[t] * ctx.mean_y[t];
}

void mean_distance_xy(context& ctx, const state&) {
  const int t = ctx.t_counter;
  const int N = ctx.N;
  double d = ctx.mean_dist[t];
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j)
      d += static_cast<double>(std::abs(i - j)) * ctx.P[biject(ctx, i, j)];
  ctx.mean_dist[t] = d;
}

void entropy_x(context& ctx) {
  const int t = ctx.t_counter;
  const int N = ctx.N;
  for (int i = -N; i <= N; ++i) {
    double px = 0.0;
    for (int j = -N; j <= N; ++j) px += ctx.P[biject(ctx, i, j)];
    if (px != 0) ctx.H_x[t] = ctx.H_x[t] - px * std::log(px) / std::log(2.0);
  }
}

void entropy_y(context& ctx) {
  const int t = ctx.t_counter;
  const int N = ctx.N;
  for (int j = -N; j <= N; ++j) {
    double py = 0.0;
    for (int i = -N; i <= N; ++i) py += ctx.P[biject(ctx, i, j)];
    if (py != 0) ctx.H_y[t] = ctx.H_y[t] - py * std::log(py) / std::log(2.0);
  }
}

void entropy_xy(context& ctx) {
  const int t = ctx.t_counter;
  for (int n = 0; n < ctx.Nodes; ++n) {
    const double p = ctx.P[n];
    if (p != 0) ctx.H_xy[t] = ctx.H_xy[t] - p * std::log(p) / std::log(2.0);
  }
}

void mutual_info_Shannon(context& ctx) {
  const int t = ctx.t_counter;
  ctx.I_xy[t] = (ctx.H_y[t] + ctx.H_x[t]) - ctx.H_xy[t];
}

void mutual_info_von_Neumann(context& ctx) {
  const int t = ctx.t_counter;
  ctx.Iv_xy[t] = (ctx.S_y[t] + ctx.S_x[t]) - ctx.S_c[t];
}

}  // namespace duowalk
