// The reduced density matrices an instant works on: the coin state rho_c
// (Edges x Edges), each walker's position state X_p and Y_p, and walker 2's
// conditional position state Y_pos (Nodes1D x Nodes1D each).
#pragma once

#include "base/matrix.h"

namespace duowalk {

struct density_matrices {
  density_matrices() = default;
  density_matrices(const density_matrices&) = delete;
  density_matrices& operator=(const density_matrices&) = delete;

  matrix rho_c, X_p, Y_p, Y_pos;
};

}  // namespace duowalk
