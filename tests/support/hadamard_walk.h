// A walk the spectral tests measure on: two walkers on Hadamard coins (one
// shared line, every position's code 0) started at the origin in the coin
// state (|00> + i|11>)/sqrt 2 and walked `steps` steps, so that every other
// position is unreached and the walkers' positions are entangled.
#pragma once

#include <cmath>

#include "walk/creation.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "walk/step.h"

namespace duowalk::testing {

inline void hadamard_walk(simulation& ctx, int N, int steps, int instants = 1) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = instants;
  initialize_global_variables(ctx);
  circ(ctx.lat, ctx.shifts);
  for (auto& codes : ctx.coins.pos_coin) codes = {0, 0};
  amplitude(ctx.s1, biject(ctx.lat, 0, 0), 0) = {std::sqrt(0.5), 0};
  amplitude(ctx.s1, biject(ctx.lat, 0, 0), 3) = {0, std::sqrt(0.5)};
  for (int t = 0; t < steps; ++t) step(ctx, ctx.s1, ctx.s2);
}

}  // namespace duowalk::testing
