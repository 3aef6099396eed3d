// Test inputs for the eigen-solver: random density matrices of a chosen rank
// and sizes, built from random pure states with a fixed generator.
#pragma once

#include <random>
#include <vector>

#include "walk/simulation.h"

namespace duowalk::testing {

// New n x n matrix sum_m w_m psi_m psi_m^H over `rank` random unit vectors
// psi_m with random weights w_m summing to 1; rows and columns listed in
// `empty` are left zero (positions the walk has not reached).
inline matrix random_density(simulation& /*ctx*/, int n, int rank, std::mt19937& gen,
                             const std::vector<int>& empty = {}) {
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.1, 1.0);
  std::vector<bool> zero(static_cast<std::size_t>(n), false);
  for (int e : empty) zero[e] = true;
  std::vector<double> w(static_cast<std::size_t>(rank));
  double wsum = 0.0;
  for (double& x : w) wsum += (x = uniform(gen));
  matrix rho(n, n);
  std::vector<complex> psi(static_cast<std::size_t>(n));
  for (int m = 0; m < rank; ++m) {
    double norm = 0.0;
    for (int r = 0; r < n; ++r) {
      psi[r] = zero[r] ? complex{} : complex{normal(gen), normal(gen)};
      norm += c_abs_sq(psi[r]);
    }
    const double scale = w[m] / wsum / norm;
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) {
        const complex p = c_mult(psi[r], c_conj(psi[c]));
        at(rho, r, c) = c_sum(at(rho, r, c), complex{scale * p.re, scale * p.im});
      }
  }
  return rho;
}

// New n x n matrix from row-major literals.
inline matrix from_rows(simulation& /*ctx*/, int n, std::initializer_list<complex> elements) {
  matrix m(n, n);
  int e = 0;
  for (const complex& z : elements) {
    at(m, e / n, e % n) = z;
    ++e;
  }
  return m;
}

}  // namespace duowalk::testing
