/*
 * Turns the amplitudes of diagonal nodes by one unit factor, for a single row or the whole reach;
 * calls accumulate, so each step needs exactly one per node.
 */
#include "walk/collision_phase.h"

#include <cmath>

#include "base/complex.h"
#include "model/reach.h"

namespace duowalk {

namespace {

void phase_node(complex* v, complex e) {
  if (v[0].re == 0 && v[0].im == 0 && v[1].re == 0 && v[1].im == 0 && v[2].re == 0 &&
      v[2].im == 0 && v[3].re == 0 && v[3].im == 0)
    return;
  for (int k = 0; k < 4; ++k) v[k] = c_mult(v[k], e);
}

}  // namespace

void apply_collision_phase(const lattice& lat, double phi, state& s, int row) {
  const complex e{std::cos(phi), std::sin(phi)};
  // With Nodes1D = 5, row 3 is node 18, whose four coin amplitudes lie side by side.
  phase_node(&amplitude(s, row * lat.Nodes1D + row, 0), e);
}

void apply_collision_phase(const lattice& lat, double phi, state& s) {
  const reach_box& b = reach_of(s, lat.Nodes1D);
  if (empty_reach(b)) return;
  const complex e{std::cos(phi), std::sin(phi)};
  // The diagonal nodes inside the reach: rows and columns both within it.
  const int lo = b.lo1 > b.lo2 ? b.lo1 : b.lo2, hi = b.hi1 < b.hi2 ? b.hi1 : b.hi2;
  // Rows 2..6 and columns 4..5 give r = 4, 5; disjoint ranges give lo > hi and touch nothing.
  for (int r = lo; r <= hi; ++r) phase_node(&amplitude(s, r * lat.Nodes1D + r, 0), e);
}

}  // namespace duowalk
