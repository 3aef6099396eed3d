#include "model/state.h"

#include <algorithm>
#include <cmath>

#include "base/threads.h"
#include "model/reach.h"

namespace duowalk {

state initialize_state(const lattice& lat) {
  state s;
  s.sites = lat.Nodes1D;
  s.amp = amplitudes(static_cast<std::size_t>(lat.Nodes) * 4);
  return s;
}

void copy_state(state& dst, const state& src) {
  dst.amp = src.amp;
  dst.reach = src.reach;
}

void normalize_state(state& s, double norm_factor) {
  // Division by 1 changes no amplitude; a factor <= 0 follows a certain hit,
  // after which the measured state is already empty.
  if (norm_factor == 1.0 || norm_factor <= 0.0) return;
  // Only the reach holds anything to divide; the zeros outside stay zero.
  const double f = std::sqrt(norm_factor);
  const reach_box& b = reach_of(s, s.sites);
  // Each amplitude on its own: the rows may go to any thread.
  const int rows = std::max(0, b.hi1 - b.lo1 + 1);
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * std::max(0, b.hi2 - b.lo2 + 1);
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
  for (int p = b.lo1; p <= b.hi1; ++p) {
    complex* row = s.amp.data() + (static_cast<std::size_t>(p) * s.sites + b.lo2) * 4;
    const std::size_t count = 4 * static_cast<std::size_t>(b.hi2 - b.lo2 + 1);
    for (std::size_t e = 0; e < count; ++e) row[e] = complex{row[e].re / f, row[e].im / f};
  }
}

double prob_test(const state& s) {
  double sum = 0.0;
  if (!s.reach.known || s.sites == 0) {
    for (const complex& a : s.amp) sum += c_abs_sq(a);
    return sum;
  }
  // The amplitudes outside the reach are zeros, which add nothing.
  const reach_box& b = s.reach;
  for (int p = b.lo1; p <= b.hi1; ++p)
    for (int q = b.lo2; q <= b.hi2; ++q) {
      const complex* v = s.amp.data() + (static_cast<std::size_t>(p) * s.sites + q) * 4;
      for (int k = 0; k < 4; ++k) sum += c_abs_sq(v[k]);
    }
  return sum;
}

}  // namespace duowalk
