// Reduced density matrices of the pure two-walker state: the coin (both
// positions traced out), each walker's position, and walker 1's position
// conditioned on a coin projection, over the whole lattice. The walk takes
// their spectra from the packed state instead (observables/packed_state.h);
// these are the matrices those must agree with, which the tests and
// benchmarks compare against.
#pragma once

#include <vector>

#include "base/matrix.h"
#include "model/lattice.h"
#include "model/state.h"
#include "observables/density_matrices.h"

namespace duowalk {

std::vector<int> rho_x(const lattice& lat, state& psi, density_matrices& dens);  // X_p from s1
std::vector<int> rho_y(const lattice& lat, state& psi, density_matrices& dens);  // Y_p from s1
std::vector<int> rho_x_coin(const lattice& lat, state& psi, matrix& R, const matrix& e);

}  // namespace duowalk
