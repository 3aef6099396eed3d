// Reduced density matrices of the pure two-walker state: the coin (both
// positions traced out), each walker's position, and walker 1's position
// conditioned on a coin projection.
#pragma once

#include "run/context.h"

namespace duowalk {

void position_trace_2D(context& ctx, const state& s, int n);  // rho_c
void rho_x(context& ctx);                                       // X_p from s1
void rho_y(context& ctx);                                       // Y_p from s1
void rho_x_coin(context& ctx, matrix R, const matrix& e);

}  // namespace duowalk
