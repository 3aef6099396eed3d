// The walkers' interaction where they meet: after each step's shift, every
// amplitude of a node (i, i), both walkers on one site, is multiplied by
// e^(i phi), phi the walk's collision phase. It changes no probability of
// the instant it acts on, only how the amplitudes interfere from then on.
#pragma once

#include "model/lattice.h"
#include "model/state.h"

namespace duowalk {

// The phase on node (row, row) of s (rows of walker 1 from 0). A node whose
// amplitudes are all zero is left as it is (and its page unwritten).
void apply_collision_phase(const lattice& lat, double phi, state& s, int row);
// The same on every node (i, i) of s's reach.
void apply_collision_phase(const lattice& lat, double phi, state& s);

}  // namespace duowalk
