#include "observables/hitting.h"

#include <algorithm>
#include <cstdio>

#include "model/lattice.h"

namespace duowalk {

namespace {

// Remaining probability at or below this after a first-passage measurement
// means the walkers were found on the targets with certainty.
constexpr double certain_hit_tolerance = 1e-12;

bool on_lattice(const context& ctx, int p) { return p >= -ctx.lat.N && p <= ctx.lat.N; }

// Node of target k, or -1 when the target lies off the lattice (skipped).
int target_node(const context& ctx, int k) {
  const int i = ctx.desc.i_0[static_cast<std::size_t>(k)];
  const int j = ctx.desc.j_0[static_cast<std::size_t>(k)];
  if (!on_lattice(ctx, i) || !on_lattice(ctx, j)) return -1;
  return biject(ctx.lat, i, j);
}

// After a certain hit nothing is left to renormalise: the conditioned walk
// is empty, and every later hit probability is 0.
void empty_after_certain_hit(context& ctx, state& s, int t) {
  std::fill(s.amp.begin(), s.amp.end(), complex{0.0, 0.0});
  if (ctx.series.certain_hit_instant < 0) {
    ctx.series.certain_hit_instant = t;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "duowalk: note: at instant %d the walkers were found on the targets with "
                 "certainty; the state is empty from then on\n",
                 t);
  }
}

}  // namespace

void initialize_measure_ij(context& ctx) {
  if (ctx.desc.dim > 0) {
    ctx.desc.i_0.assign(static_cast<std::size_t>(ctx.desc.dim), 0);
    ctx.desc.j_0.assign(static_cast<std::size_t>(ctx.desc.dim), 0);
  }
}

void P_0(context& ctx, const state& s, int t) {
  double sum = 0.0;
  for (int k = 0; k < ctx.desc.dim; ++k) {
    const int n = target_node(ctx, k);
    if (n < 0) continue;
    for (int c = 0; c < ctx.lat.Edges; ++c) sum += c_abs_sq(amplitude(s, n, c));
  }
  ctx.series.measure_prob[t] = sum;
}

void P_1(context& ctx, state& s, int t) {
  double sum = 0.0;
  for (int k = 0; k < ctx.desc.dim; ++k) {
    const int n = target_node(ctx, k);
    if (n < 0) continue;
    for (int c = 0; c < ctx.lat.Edges; ++c) {
      complex& a = amplitude(s, n, c);
      sum += c_abs_sq(a);
      a = complex{0.0, 0.0};  // projected out: the walkers were not found here
    }
  }
  ctx.series.measure_prob[t] = sum;
}

void norm_factor_act(context& ctx, int t) { ctx.series.norm_factor[t] = 1.0 - ctx.series.measure_prob[t]; }

void one_shot_probability_hit(context& ctx, const state& s, int t) {
  P_0(ctx, s, t);
  ctx.series.one_shot_prob_hit[t] = ctx.series.measure_prob[t];
}

void first_time_prob_hit(context& ctx, state& s, int first, int t) {
  if (t >= first) {
    P_1(ctx, s, t);
    norm_factor_act(ctx, t);
    if (ctx.series.norm_factor[t] <= certain_hit_tolerance) empty_after_certain_hit(ctx, s, t);
  }
  ctx.series.first_time_hit[t] = ctx.series.measure_prob[t];
}

void average_hitting_time(context& ctx, int t) {
  const double tt = static_cast<double>(t);
  if (t >= 1)
    ctx.series.av_hitting_time[t] = ctx.series.av_hitting_time[t - 1] + tt * ctx.series.first_time_hit[t];
  else
    ctx.series.av_hitting_time[t] = tt * ctx.series.first_time_hit[t];
}

void concurrent_hitting_time(context& ctx, int t) {
  if (t >= 1)
    ctx.series.concurrent_hit_time[t] = ctx.series.concurrent_hit_time[t - 1] + ctx.series.first_time_hit[t];
  else
    ctx.series.concurrent_hit_time[t] = ctx.series.first_time_hit[t];
}

}  // namespace duowalk
