// Reduced density matrices of the pure two-walker state: the coin (both
// positions traced out), each walker's position, and walker 1's position
// conditioned on a coin projection.
#pragma once

#include <vector>

#include "walk/simulation.h"

namespace duowalk {

std::vector<int> rho_x(context& ctx);                           // X_p from s1
std::vector<int> rho_y(context& ctx);                           // Y_p from s1
std::vector<int> rho_x_coin(context& ctx, matrix R, const matrix& e);

}  // namespace duowalk
