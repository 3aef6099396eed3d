// Walker states for the observable tests, written straight into ctx.s1 of
// a fresh lattice: single nodes, products f(i) g(j) c, product states of two
// walkers each with its own coin, and random states.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "walk/simulation.h"
#include "walk/creation.h"
#include "model/lattice.h"
#include "model/state.h"

namespace duowalk::testing {

using coin_vector = std::array<complex, 4>;

// Half-width N, four coin states, `steps` instants, both states zero.
inline void make_lattice(simulation& ctx, int N, int steps = 1) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = steps;
  initialize_global_variables(ctx);
}

inline complex scaled(complex z, double s) { return {z.re * s, z.im * s}; }

// Adds w times the coin vector c at the node (i, j) of s1.
inline void add_at(simulation& ctx, int i, int j, const coin_vector& c, complex w = {1, 0}) {
  for (int k = 0; k < 4; ++k) {
    complex& a = amplitude(ctx.s1, biject(ctx.lat, i, j), k);
    a = c_sum(a, c_mult(w, c[k]));
  }
}

// n random complex numbers of unit norm.
inline std::vector<complex> random_unit(std::mt19937& gen, int n) {
  std::normal_distribution<double> normal;
  std::vector<complex> v(static_cast<std::size_t>(n));
  double norm = 0.0;
  for (complex& z : v) norm += c_abs_sq(z = {normal(gen), normal(gen)});
  for (complex& z : v) z = scaled(z, 1.0 / std::sqrt(norm));
  return v;
}

inline coin_vector random_coin(std::mt19937& gen) {
  const std::vector<complex> v = random_unit(gen, 4);
  return {v[0], v[1], v[2], v[3]};
}

// psi_l(i, j) = f(i) g(j) c_l; f and g indexed by position + N.
inline void product_state(simulation& ctx, const std::vector<complex>& f,
                          const std::vector<complex>& g, const coin_vector& c) {
  for (int i = -ctx.lat.N; i <= ctx.lat.N; ++i)
    for (int j = -ctx.lat.N; j <= ctx.lat.N; ++j)
      add_at(ctx, i, j, c, c_mult(f[i + ctx.lat.N], g[j + ctx.lat.N]));
}

// psi_{2 c1 + c2}(i, j) = a(i, c1) b(j, c2): each walker with its own
// position-coin state, a and b indexed [2 (position + N) + coin].
inline void two_walker_product(simulation& ctx, const std::vector<complex>& a,
                               const std::vector<complex>& b) {
  for (int i = 0; i < ctx.lat.Nodes1D; ++i)
    for (int j = 0; j < ctx.lat.Nodes1D; ++j)
      for (int c1 = 0; c1 < 2; ++c1)
        for (int c2 = 0; c2 < 2; ++c2)
          amplitude(ctx.s1, i * ctx.lat.Nodes1D + j, 2 * c1 + c2) =
              c_mult(a[2 * i + c1], b[2 * j + c2]);
}

// Every amplitude random, total probability `total`.
inline void random_state(simulation& ctx, std::mt19937& gen, double total = 1.0) {
  const std::vector<complex> v = random_unit(gen, ctx.lat.Nodes * 4);
  for (std::size_t e = 0; e < v.size(); ++e) ctx.s1.amp[e] = scaled(v[e], std::sqrt(total));
}

}  // namespace duowalk::testing
