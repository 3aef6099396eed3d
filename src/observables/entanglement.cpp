#include "observables/entanglement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "base/threads.h"
#include "model/reach.h"

namespace duowalk {

namespace {

// S of the conditional state of one eigenvector: e = conj(row k of V) (or
// column k of LAPACK's eigenvectors) divided by sqrt|lambda_k|, so that the
// walker-1 position state it projects out has unit trace.
double conditional_entropy(const lattice& lat, state& psi, spectra_mode spectra,
                           const complex* eigenvector, complex lambda, matrix& R, matrix& e) {
  const double negligible = std::pow(10.0, -10.0);
  const double q = c_abs_sq(lambda);
  const double s = q <= negligible ? 1.0 : std::sqrt(std::sqrt(q));
  for (int l = 0; l < lat.Edges; ++l)
    e.data()[l] = complex{eigenvector[l].re / s, eigenvector[l].im / s};
  return von_neumann_entropy(spectra, R, rho_x_coin(lat, psi, R, e));
}

// The eigenvalues of rho_c from LAPACK with a basis of each eigenspace. A
// single eigenvalue's eigenvector is LAPACK's, fixed up to a phase, which
// the conditional state does not see. A repeated eigenvalue (two walkers
// alike, say) leaves any basis of its eigenspace, and the conditional states
// and E_f depend on which: there the basis is the QR iteration's unit
// eigenvectors q (conj of the rows of V), projected onto the exact
// eigenspace and orthonormalised, so that the exact mode makes the choice
// of the QR mode (which keeps the eigenvectors of a product of two
// identical walkers' coin states products) with exact numbers.
void exact_decomposition(const lattice& lat, const density_matrices& dens,
                         std::vector<complex>& lambda, std::vector<complex>& vectors) {
  const int E = lat.Edges;
  std::vector<complex> Z;
  const std::vector<double> w = hermitian_eigen(dens.rho_c, &Z);
  for (int k = 0; k < E; ++k) lambda[k] = complex{w[k], 0.0};
  vectors = Z;                    // column k of Z, contiguous
  const double repeated = 1e-10;  // eigenvalues this close are one eigenvalue to rounding
  std::vector<complex> q;         // the QR iteration's eigenvectors, one after the other
  for (int k0 = 0; k0 < E;) {
    int k1 = k0 + 1;
    while (k1 < E && w[k1] - w[k1 - 1] <= repeated) ++k1;
    const int m = k1 - k0;
    if (m > 1) {
      if (q.empty()) {
        matrix D(E, E), V(E, E);
        QR_algorithm2(dens.rho_c, D, V);
        q.resize(static_cast<std::size_t>(E) * E);
        for (int j = 0; j < E; ++j)
          for (int l = 0; l < E; ++l) q[static_cast<std::size_t>(E) * j + l] = c_conj(at(V, j, l));
      }
      // P q_j for every j, P the projector on the eigenspace of columns k0 .. k1-1 of Z.
      std::vector<complex> proj(static_cast<std::size_t>(E) * E);
      std::vector<double> weight(static_cast<std::size_t>(E), 0.0);
      for (int j = 0; j < E; ++j) {
        complex* pj = proj.data() + static_cast<std::size_t>(E) * j;
        for (int k = k0; k < k1; ++k) {
          const complex* z = Z.data() + static_cast<std::size_t>(E) * k;
          complex dot{};
          for (int l = 0; l < E; ++l)
            dot = c_sum(dot, c_mult(c_conj(z[l]), q[static_cast<std::size_t>(E) * j + l]));
          for (int l = 0; l < E; ++l) pj[l] = c_sum(pj[l], c_mult(dot, z[l]));
        }
        for (int l = 0; l < E; ++l) weight[j] += c_abs_sq(pj[l]);
      }
      // The m QR eigenvectors that lie most in the eigenspace, in their own
      // order, made orthonormal (Gram-Schmidt).
      std::vector<int> chosen;
      std::vector<bool> taken(static_cast<std::size_t>(E), false);
      for (int c = 0; c < m; ++c) {
        int best = -1;
        for (int j = 0; j < E; ++j)
          if (!taken[j] && (best < 0 || weight[j] > weight[best])) best = j;
        taken[best] = true;
      }
      for (int j = 0; j < E; ++j)
        if (taken[j]) chosen.push_back(j);
      std::vector<complex> basis;
      bool independent = true;
      for (int j : chosen) {
        std::vector<complex> u(proj.begin() + static_cast<std::ptrdiff_t>(E) * j,
                               proj.begin() + static_cast<std::ptrdiff_t>(E) * (j + 1));
        for (std::size_t b = 0; b < basis.size(); b += static_cast<std::size_t>(E)) {
          complex dot{};
          for (int l = 0; l < E; ++l) dot = c_sum(dot, c_mult(c_conj(basis[b + l]), u[l]));
          for (int l = 0; l < E; ++l)
            u[l] = c_sum(u[l], c_mult(complex{-dot.re, -dot.im}, basis[b + l]));
        }
        double norm = 0.0;
        for (const complex& z : u) norm += c_abs_sq(z);
        if (norm < 1e-8) {
          independent = false;  // the QR vectors do not span it: keep LAPACK's basis
          break;
        }
        for (complex& z : u) z = complex{z.re / std::sqrt(norm), z.im / std::sqrt(norm)};
        basis.insert(basis.end(), u.begin(), u.end());
      }
      if (independent)
        std::copy(basis.begin(), basis.end(),
                  vectors.begin() + static_cast<std::ptrdiff_t>(E) * k0);
    }
    k0 = k1;
  }
}

}  // namespace

coin_decomposition decompose_coin_state(const lattice& lat, spectra_mode spectra,
                                        const density_matrices& dens) {
  const int E = lat.Edges;
  coin_decomposition d;
  d.lambda.resize(static_cast<std::size_t>(E));
  d.vectors.resize(static_cast<std::size_t>(E) * E);
  if (spectra == spectra_mode::exact) {
    exact_decomposition(lat, dens, d.lambda, d.vectors);
  } else {
    matrix D(E, E), V(E, E);
    QR_algorithm2(dens.rho_c, D, V);
    for (int k = 0; k < E; ++k) {
      d.lambda[k] = at(D, k, k);
      for (int l = 0; l < E; ++l)
        d.vectors[static_cast<std::size_t>(E) * k + l] = c_conj(at(V, k, l));
    }
  }
  return d;
}

double conditional_position_entropy(const lattice& lat, state& psi, spectra_mode spectra,
                                    const coin_decomposition& d, int k) {
  const int E = lat.Edges;
  matrix e(E, 1), R(lat.Nodes1D, lat.Nodes1D);
  const complex* eigenvector = d.vectors.data() + static_cast<std::size_t>(E) * k;
  return conditional_entropy(lat, psi, spectra, eigenvector, d.lambda[k], R, e);
}

double formation_total(const coin_decomposition& d, const std::vector<double>& S) {
  double total = 0.0;
  for (std::size_t k = 0; k < S.size(); ++k) total = total + S[k] * d.lambda[k].re;
  return total;
}

bool conditional_states_worth_sharing(const state& psi) {
  // Each conditional state costs about w^3 for a reach w sites wide.
  const reach_box& b = psi.reach;
  return b.known && b.hi1 - b.lo1 + 1 >= parallel_min_sites / 2;
}

double Entanglement_of_formation(const lattice& lat, state& psi, spectra_mode spectra,
                                 const density_matrices& dens) {
  const int E = lat.Edges;
  const coin_decomposition d = decompose_coin_state(lat, spectra, dens);
  // The four conditional states are independent: each has its own scratch
  // and its own slot of S, summed afterwards in increasing k.
  std::vector<double> S(static_cast<std::size_t>(E), 0.0);
  reach_of(psi, lat.Nodes1D);  // looked for before the threads read it
  // Only a walk worth sharing asks for the team: asking would grow it.
  [[maybe_unused]] const int team = conditional_states_worth_sharing(psi) ? threads_for(E) : 1;
#pragma omp parallel for schedule(static, 1) if (team > 1) num_threads(team)
  for (int k = 0; k < E; ++k) S[k] = conditional_position_entropy(lat, psi, spectra, d, k);
  return formation_total(d, S);
}

}  // namespace duowalk
