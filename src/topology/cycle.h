// Closure of each walker's line into a cycle of 2N + 1 sites: the joint
// lattice becomes a torus.
#pragma once

#include "model/lattice.h"
#include "topology/shift_tables.h"

namespace duowalk {

// Position x brought back into -N..N across the closing link.
inline int wrap(const lattice& lat, int x) {
  if (x > lat.N) return x - (2 * lat.N + 1);
  if (x < -lat.N) return x + (2 * lat.N + 1);
  return x;
}

// Rewrites every border entry of shift_cond so that each move wraps; for N = 0
// the single node is mapped onto itself.
void circ(const lattice& lat, shift_tables& shifts);

}  // namespace duowalk
