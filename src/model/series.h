// What a walk records: the per-step series, t = 0 .. steps - 1 (t = 0 the
// initial state), and the joint position distribution of the last instant
// with its time average.
#pragma once

#include <vector>

#include "base/allocator.h"
#include "model/state.h"

namespace duowalk {

// A per-node array of the lattice: fresh zeros that cost nothing until written.
using node_values = zeroed_vector<double>;

struct series_set {
  std::vector<double> S_c, H_c, S_x, S_y, S_y_pi, E_f, H_x, H_y, H_xy, I_xy, quantum_discord, Iv_xy,
      mean_x, mean_y, xy_cov, mean_dist, measure_prob, norm_factor, one_shot_prob_hit,
      av_hitting_time, first_time_hit, concurrent_hit_time;
  // Each walker's position distribution at every instant, [t * (2N + 1) + i + N]
  // (walker 1's in P_x, walker 2's in P_y), and the coincidence probability
  // sum_i P(i, i) of every instant, beside the table of observables:
  // recorded where the run asks for them (run_settings::marginals; Python's
  // runs always do), else empty.
  std::vector<double> P_x, P_y, coincidence;
  // The joint distribution of each instant asked for (snapshot_times, in
  // increasing order): snapshots[k * (2N + 1)^2 + node] for the k-th.
  std::vector<int> snapshot_times;
  std::vector<double> snapshots;
  // First instant at which a certain hit emptied the state (-1: none).
  int certain_hit_instant = -1;
};

// The amplitudes of the state at chosen instants, times[k]'s in
// amp[k * 4 (2N + 1)^2 ...], each in the state's own layout.
struct kept_states {
  std::vector<int> times;
  std::vector<complex> amp;
};

struct joint_distribution {
  // P_av is only ever added to, so each of its pages is read before it is
  // written: it is cleared when made, which maps every page once, instead of
  // a shared page of zeros that the first addition would then have to replace
  // (a fault that interrupts every other thread's core). P is written before
  // it is read.
  std::vector<double> P_av;  // sum of P over the instants, divided by steps for output
  node_values P;             // the joint position probability of the current instant
  // The box outside which P is zero (what the observables have written).
  reach_box P_reach;
};

}  // namespace duowalk
