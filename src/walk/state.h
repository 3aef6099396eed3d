// The state of the pair: four coin amplitudes per joint node, held as one
// contiguous block so that amplitude (n, k) is amp[4 n + k]. node_vector()
// gives the coin vector of one node as a 4 x 1 matrix handle into the block.
#pragma once

#include <cstddef>
#include <vector>

#include "linalg/matrix.h"

namespace duowalk {

struct state {
  std::vector<complex> amp;  // Nodes * Edges amplitudes, node-major
  int nodes = 0;
  int edges = 0;
};

inline complex& amplitude(state& s, int n, int k) {
  return s.amp[static_cast<std::size_t>(n) * 4 + k];
}
inline complex amplitude(const state& s, int n, int k) {
  return s.amp[static_cast<std::size_t>(n) * 4 + k];
}
inline matrix node_vector(state& s, int n) {
  return matrix{4, 1, s.amp.data() + static_cast<std::size_t>(n) * 4};
}

state initialize_state(const context& ctx);
void copy_state(state& dst, const state& src);
void copy_state_normalized(const context& ctx, state& dst, const state& src, int t);
// dst /= sqrt(norm_factor[t]) in place; the walk loop's form of the copy above.
void normalize_state(const context& ctx, state& s, int t);
void sum_prop_pos(context& ctx, const state& s);
double prob_test(const state& s);
void P_av_actualization(context& ctx);
void erase_state(state& s);

}  // namespace duowalk
