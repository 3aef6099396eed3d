// Hitting measurements on target nodes: one-shot probability, projective
// first-passage measurement with renormalisation, average hitting time and
// cumulative hit probability. The measured state is passed in.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

void initialize_measure_ij(context& ctx);
void P_0(context& ctx, const state& s, int t);
void P_1(context& ctx, state& s, int t);
void norm_factor_act(context& ctx, int t);
void one_shot_probability_hit(context& ctx, const state& s, int t);
void first_time_prob_hit(context& ctx, state& s, int first, int t);
void average_hitting_time(context& ctx, int t);
void concurrent_hitting_time(context& ctx, int t);

}  // namespace duowalk
