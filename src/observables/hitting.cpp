#include "observables/hitting.h"

#include <algorithm>
#include <cstdio>

#include "model/lattice.h"

namespace duowalk {

namespace {

// Remaining probability at or below this after a first-passage measurement
// means the walkers were found on the targets with certainty.
constexpr double certain_hit_tolerance = 1e-12;

bool on_lattice(const lattice& lat, int p) { return p >= -lat.N && p <= lat.N; }

// Node of target k, or -1 when the target lies off the lattice (skipped).
int node_of_target(const lattice& lat, const target& k) {
  if (!on_lattice(lat, k.i) || !on_lattice(lat, k.j)) return -1;
  return biject(lat, k.i, k.j);
}

// After a certain hit nothing is left to renormalise: the conditioned walk
// is empty, and every later hit probability is 0.
void empty_after_certain_hit(series_set& series, state& s, int t, std::FILE* notes) {
  std::fill(s.amp.begin(), s.amp.end(), complex{0.0, 0.0});
  if (series.certain_hit_instant < 0) {
    series.certain_hit_instant = t;
    if (notes == nullptr) return;
    std::fflush(stdout);
    std::fprintf(notes,
                 "duowalk: note: at instant %d the walkers were found on the targets with "
                 "certainty; the state is empty from then on\n",
                 t);
  }
}

}  // namespace

void P_0(const lattice& lat, const std::vector<target>& targets, series_set& series, const state& s,
         int t) {
  double sum = 0.0;
  for (const target& k : targets) {
    const int n = node_of_target(lat, k);
    if (n < 0) continue;
    for (int c = 0; c < lat.Edges; ++c) sum += c_abs_sq(amplitude(s, n, c));
  }
  series.measure_prob[t] = sum;
}

void P_1(const lattice& lat, const std::vector<target>& targets, series_set& series, state& s,
         int t) {
  double sum = 0.0;
  for (const target& k : targets) {
    const int n = node_of_target(lat, k);
    if (n < 0) continue;
    for (int c = 0; c < lat.Edges; ++c) {
      complex& a = amplitude(s, n, c);
      sum += c_abs_sq(a);
      a = complex{0.0, 0.0};  // projected out: the walkers were not found here
    }
  }
  series.measure_prob[t] = sum;
}

void norm_factor_act(series_set& series, int t) {
  series.norm_factor[t] = 1.0 - series.measure_prob[t];
}

void one_shot_probability_hit(const lattice& lat, const std::vector<target>& targets,
                              series_set& series, const state& s, int t) {
  P_0(lat, targets, series, s, t);
  series.one_shot_prob_hit[t] = series.measure_prob[t];
}

void first_time_prob_hit(const lattice& lat, const std::vector<target>& targets, series_set& series,
                         state& s, int first, int t, std::FILE* notes) {
  if (t >= first) {
    P_1(lat, targets, series, s, t);
    norm_factor_act(series, t);
    if (series.norm_factor[t] <= certain_hit_tolerance)
      empty_after_certain_hit(series, s, t, notes);
  }
  series.first_time_hit[t] = series.measure_prob[t];
}

void average_hitting_time(series_set& series, int t) {
  const double tt = static_cast<double>(t);
  if (t >= 1)
    series.av_hitting_time[t] = series.av_hitting_time[t - 1] + tt * series.first_time_hit[t];
  else
    series.av_hitting_time[t] = tt * series.first_time_hit[t];
}

void concurrent_hitting_time(series_set& series, int t) {
  if (t >= 1)
    series.concurrent_hit_time[t] = series.concurrent_hit_time[t - 1] + series.first_time_hit[t];
  else
    series.concurrent_hit_time[t] = series.first_time_hit[t];
}

}  // namespace duowalk
