// The walk state the benchmarks measure on: Hadamard coins on one shared line,
// nothing broken, every spectral switch off, the pair started at the origin in
// the coin state (|00> + i|11>)/sqrt 2 and walked `walk_steps` steps, so the
// state fills its light cone and the walkers' positions are entangled.
#pragma once

#include <cmath>
#include <memory>

#include "run/creation.h"
#include "topology/cycle.h"
#include "walk/lattice.h"
#include "walk/step.h"

namespace duowalk::bench {

// `instants` is the number of recorded instants the series are sized for.
inline std::unique_ptr<context> hadamard_walk(int N, int walk_steps = 0, int instants = 1) {
  auto ctx = std::make_unique<context>();
  ctx->N = N;
  ctx->Edges = 4;
  ctx->steps = instants;
  initialize_global_variables(*ctx);  // every coin code starts Hadamard (0)
  circ(*ctx);
  const double h = std::sqrt(0.5);
  amplitude(ctx->s1, biject(*ctx, 0, 0), 0) = {h, 0.0};
  amplitude(ctx->s1, biject(*ctx, 0, 0), 3) = {0.0, h};
  for (int t = 0; t < walk_steps; ++t) step(*ctx, ctx->s1, ctx->s2);
  return ctx;
}

}  // namespace duowalk::bench
