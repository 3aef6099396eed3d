// Joint lattice of the two walkers: node index of the joint position (i, j),
// walker 1's position the major index.
#pragma once

#include "model/context.h"

namespace duowalk {

inline int biject(const context& ctx, int i, int j) {
  return (i + ctx.N) * ctx.Nodes1D + (j + ctx.N);
}

// out[0] = walker-1 position, out[1] = walker-2 position of node n.
inline void bijinv(const context& ctx, int out[2], int n) {
  const int r = n % ctx.Nodes1D;
  out[0] = (n - r) / ctx.Nodes1D - ctx.N;
  out[1] = r - ctx.N;
}

}  // namespace duowalk
