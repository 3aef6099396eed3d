// Test fixtures for a fresh joint lattice: a simulation of half-width N with all
// arrays created and the shift table closed into cycles, and a probe of how
// many numbers a routine takes from a random stream.
#pragma once

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "walk/simulation.h"
#include "walk/creation.h"
#include "topology/cycle.h"

namespace duowalk::testing {

// Sizes ctx for half-width N and `steps` instants (with the marginals
// recorded), closes the table with circ
// (unless `close` is false) and gives both walkers unbroken link marks.
inline void build_lattice(simulation& ctx, int N, int steps = 2, bool close = true) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = steps;
  ctx.options.marginals = true;  // as Python's runs, every walk of the tests records them
  initialize_global_variables(ctx);
  if (close) circ(ctx.lat, ctx.shifts);
  ctx.shifts.ib.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
  ctx.shifts.jb.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
}

inline std::unique_ptr<simulation> new_lattice(int N, int steps = 2, bool close = true) {
  auto ctx = std::make_unique<simulation>();
  build_lattice(*ctx, N, steps, close);
  return ctx;
}

// Direct check that the table maps the Nodes x 4 amplitude slots one to one
// onto themselves (every destination in range and named exactly once).
inline bool is_slot_permutation(const simulation& ctx, const shift_table& table) {
  const long slots = static_cast<long>(ctx.lat.Nodes) * 4;
  std::vector<int> hits(static_cast<std::size_t>(slots), 0);
  for (long e = 0; e < slots; ++e) {
    const int node = table[2 * e], coin = table[2 * e + 1];
    if (node < 0 || node >= ctx.lat.Nodes || coin < 0 || coin > 3) return false;
    if (++hits[static_cast<std::size_t>(node) * 4 + coin] > 1) return false;
  }
  return true;
}

// Number of values that f takes from the stream rng after rng.seed(seed):
// a fresh stream of that seed is replayed until the value that followed f
// turns up. -1 when not found within `limit` draws.
template <class F>
int rand_draws_used(random_stream& rng, unsigned seed, F&& f, int limit = 10000) {
  rng.seed(seed);
  std::forward<F>(f)();
  const int next = rng.next();
  random_stream replay(seed);
  for (int n = 0; n <= limit; ++n)
    if (replay.next() == next) return n;
  return -1;
}

}  // namespace duowalk::testing
