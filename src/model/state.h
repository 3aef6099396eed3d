// The state of the pair: four coin amplitudes per joint node, held as one
// contiguous block so that amplitude (n, k) is amp[4 n + k]. node_vector()
// gives the coin vector of one node as a 4 x 1 view into the block.
#pragma once

#include <cstddef>
#include <vector>

#include "base/matrix.h"
#include "base/allocator.h"
#include "model/lattice.h"

namespace duowalk {

// The rows (walker 1's positions, index i + N) and columns (walker 2's,
// j + N) outside which every amplitude of a state is exactly zero; see
// model/reach.h. `known` false means not yet looked for.
struct reach_box {
  bool known = false;
  int lo1 = 0, hi1 = -1;  // empty when lo1 > hi1
  int lo2 = 0, hi2 = -1;
};

using amplitudes = zeroed_vector<complex>;

struct state {
  amplitudes amp;  // Nodes * Edges amplitudes, node-major
  int sites = 0;   // per walker: Nodes1D
  reach_box reach;
};

inline complex& amplitude(state& s, int n, int k) {
  return s.amp[static_cast<std::size_t>(n) * 4 + k];
}
inline complex amplitude(const state& s, int n, int k) {
  return s.amp[static_cast<std::size_t>(n) * 4 + k];
}
inline matrix_view node_vector(state& s, int n) {
  return matrix_view{4, 1, s.amp.data() + static_cast<std::size_t>(n) * 4};
}

// A zero state on the lattice.
state initialize_state(const lattice& lat);
void copy_state(state& dst, const state& src);  // the reach goes with the amplitudes
// s /= sqrt(norm_factor) in place, over the reach of s only.
void normalize_state(state& s, double norm_factor);
double prob_test(const state& s);

}  // namespace duowalk
