// The statistics of an instant as their plain forms: every sum a pass of its
// own over the whole lattice in node order.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

// dst = src / sqrt(norm_factor[t]), every amplitude; the reach goes along.
void copy_state_normalized(const simulation& ctx, state& dst, const state& src, int t);
// The storage of s released.
void erase_state(state& s);
// P of every node from s; P_av += P.
void sum_prop_pos(simulation& ctx, const state& s);
void P_av_actualization(simulation& ctx);
// The means, covariance, mean distance and the Shannon entropies of the
// instant t_counter, each added to its entry.
void mean_value_xy(simulation& ctx, const state& s);
void covariance_xy(simulation& ctx, const state& s);
void mean_distance_xy(simulation& ctx, const state& s);
void entropy_x(simulation& ctx);
void entropy_y(simulation& ctx);
void entropy_xy(simulation& ctx);
// Each walker's distribution and the coincidence probability of instant
// t_counter from P, each a sum of its own in increasing position.
void marginals_xy(simulation& ctx);
// rho_c from the nodes with both positions in -n..n.
void position_trace_2D(simulation& ctx, const state& s, int n);
// S_y_pi at t: for each outcome a of walker 1's position, p(a) times the
// entropy of walker 2's conditional state, summed in increasing a; Y_pos is
// left holding the last position's conditional state. The outcomes side by
// side.
void entropy_truncated_measurements(simulation& ctx, int t);

}  // namespace duowalk
