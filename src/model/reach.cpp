/*
 * Finds, keeps and widens the box of rows and columns holding a state's nonzero amplitudes. Bounds
 * are inclusive indices 0..n1 - 1, not positions -N..N.
 */
#include "model/reach.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>


namespace duowalk {

reach_box find_reach(const state& s, int n1) {
  reach_box b;
  b.known = true;
  b.lo1 = b.lo2 = n1;
  b.hi1 = b.hi2 = -1;
  const complex* amp = s.amp.data();
  for (int p = 0; p < n1; ++p) {
    const complex* row = amp + static_cast<std::size_t>(p) * n1 * 4;
    for (int q = 0; q < n1; ++q) {
      const complex* v = row + static_cast<std::size_t>(q) * 4;
      bool zero = true;
      // -0.0 counts as zero; a NaN does not, so its node stays inside the box.
      for (int k = 0; k < 4; ++k) zero = zero && v[k].re == 0.0 && v[k].im == 0.0;
      if (zero) continue;
      b.lo1 = std::min(b.lo1, p);
      // Rows come in rising order, so the latest is the highest; columns restart with each row and
      // need the max.
      b.hi1 = p;
      b.lo2 = std::min(b.lo2, q);
      b.hi2 = std::max(b.hi2, q);
    }
  }
  if (b.hi1 < 0) b.lo1 = b.lo2 = 0;  // an empty state: lo > hi on both walkers
  return b;
}

const reach_box& reach_of(state& s, int n1) {
  if (!s.reach.known) s.reach = find_reach(s, n1);
  return s.reach;
}

namespace {

void grow_side(int& lo, int& hi, int n1) {
  if (lo > hi) return;
  // With n1 = 7, 2..4 grows to 1..5, then 0..6; 0..2 becomes 0..6 at once.
  if (lo == 0 || hi == n1 - 1) {
    lo = 0;
    hi = n1 - 1;
  } else {
    --lo;
    ++hi;
  }
}

}  // namespace

reach_box grow_reach(const reach_box& b, int n1) {
  reach_box g = b;
  if (empty_reach(g)) return g;
  grow_side(g.lo1, g.hi1, n1);
  grow_side(g.lo2, g.hi2, n1);
  return g;
}

reach_box reach_hull(const reach_box& a, const reach_box& b) {
  // An empty box's bounds must not be merged: 0..-1 with 3..5 would give 0..5.
  if (empty_reach(a)) return b;
  if (empty_reach(b)) return a;
  reach_box h;
  h.known = a.known && b.known;
  h.lo1 = std::min(a.lo1, b.lo1);
  h.hi1 = std::max(a.hi1, b.hi1);
  h.lo2 = std::min(a.lo2, b.lo2);
  h.hi2 = std::max(a.hi2, b.hi2);
  return h;
}

reach_box full_reach(int n1) {
  reach_box b;
  b.known = true;
  b.lo1 = b.lo2 = 0;
  b.hi1 = b.hi2 = n1 - 1;
  return b;
}

}  // namespace duowalk
