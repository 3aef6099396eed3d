// Hitting measurements on target nodes: one-shot probability, projective
// first-passage measurement with renormalisation, average hitting time and
// cumulative hit probability. The measured state is passed in.
#pragma once

#include <cstdio>
#include <vector>

#include "model/description.h"
#include "model/lattice.h"
#include "model/series.h"
#include "model/state.h"

namespace duowalk {

void P_0(const lattice& lat, const std::vector<target>& targets, series_set& series, const state& s,
         int t);
void P_1(const lattice& lat, const std::vector<target>& targets, series_set& series, state& s,
         int t);
void norm_factor_act(series_set& series, int t);
void one_shot_probability_hit(const lattice& lat, const std::vector<target>& targets,
                              series_set& series, const state& s, int t);
// A hit with certainty empties the state, with a note on `notes` (nullptr: none).
void first_time_prob_hit(const lattice& lat, const std::vector<target>& targets, series_set& series,
                         state& s, int first, int t, std::FILE* notes = stderr);
void average_hitting_time(series_set& series, int t);
void concurrent_hitting_time(series_set& series, int t);

}  // namespace duowalk
