// The walk states the benchmarks measure on: Hadamard coins on one shared line,
// nothing broken, every spectral switch off, the pair started at the origin in
// the coin state (|00> + i|11>)/sqrt 2 and walked `walk_steps` steps, so the
// state fills its light cone and the walkers' positions are entangled; or a
// state that fills the whole torus.
#pragma once

#include <cmath>
#include <memory>
#include <random>

#include "walk/creation.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "walk/step.h"

namespace duowalk::bench {

// `instants` is the number of recorded instants the series are sized for.
inline std::unique_ptr<simulation> hadamard_walk(int N, int walk_steps = 0, int instants = 1) {
  auto ctx = std::make_unique<simulation>();
  ctx->lat.N = N;
  ctx->lat.Edges = 4;
  ctx->instants = instants;
  initialize_global_variables(*ctx);  // every coin code starts Hadamard (0)
  circ(ctx->lat, ctx->shifts);
  const double h = std::sqrt(0.5);
  amplitude(ctx->s1, biject(ctx->lat, 0, 0), 0) = {h, 0.0};
  amplitude(ctx->s1, biject(ctx->lat, 0, 0), 3) = {0.0, h};
  // The origin alone is occupied, as the program's reader records it: no
  // pass over the whole state has to look for it.
  ctx->s1.reach = reach_box{true, N, N, N, N};
  for (int t = 0; t < walk_steps; ++t) step(*ctx, ctx->s1, ctx->s2);
  return ctx;
}

// The same lattice with a normalised state on every node of the torus (fixed
// pseudo-random amplitudes): the step and the observables then work on the
// whole lattice, as they do once a walk has spread round both cycles.
inline std::unique_ptr<simulation> filled_torus(int N, int instants = 1) {
  auto ctx = hadamard_walk(N, 0, instants);
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double norm = 0.0;
  for (complex& a : ctx->s1.amp) {
    a = {u(gen), u(gen)};
    norm += c_abs_sq(a);
  }
  const double s = std::sqrt(norm);
  for (complex& a : ctx->s1.amp) a = {a.re / s, a.im / s};
  forget_reach(ctx->s1);
  return ctx;
}

}  // namespace duowalk::bench
