// The reach of a state: the rows (walker 1's positions) and columns (walker
// 2's positions) outside which every amplitude is exactly zero. A walk started
// on a few sites spreads by at most one site per walker and step, so for the
// first N steps most of the torus is empty; the step and the observables
// visit only the reach, and give the same numbers as a pass over the whole
// lattice, since the nodes they skip would add exact zeros.
#pragma once

#include "model/state.h"

namespace duowalk {

inline bool empty_reach(const reach_box& b) { return b.lo1 > b.hi1 || b.lo2 > b.hi2; }

// The smallest box holding every nonzero amplitude of s (one pass).
reach_box find_reach(const state& s, int n1);
// s.reach, looked for first when unknown.
const reach_box& reach_of(state& s, int n1);
// Code that writes amplitudes other than by the step (an initial state, a
// test) calls this, so that the reach is looked for again.
inline void forget_reach(state& s) { s.reach.known = false; }

// Every destination of one step from inside b: one site further each way,
// or the whole cycle once the box touches either end (a move may wrap).
reach_box grow_reach(const reach_box& b, int n1);
// The smallest box holding a and b.
reach_box reach_hull(const reach_box& a, const reach_box& b);
// The whole lattice.
reach_box full_reach(int n1);
// The reach of an empty state.
inline reach_box no_reach() { return reach_box{true, 0, -1, 0, -1}; }

}  // namespace duowalk
