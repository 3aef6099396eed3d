#include "observables/entanglement.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "run/threads.h"

namespace duowalk {

namespace {

// S of the conditional state of one eigenvector: e = conj(row k of V) (or
// column k of LAPACK's eigenvectors) divided by sqrt|lambda_k|, so that the
// walker-1 position state it projects out has unit trace.
double conditional_entropy(context& ctx, const complex* eigenvector, complex lambda, matrix R,
                           matrix e) {
  const double negligible = std::pow(10.0, -10.0);
  const double q = c_abs_sq(lambda);
  const double s = q <= negligible ? 1.0 : std::sqrt(std::sqrt(q));
  for (int l = 0; l < ctx.Edges; ++l) e.data[l] = complex{eigenvector[l].re / s, eigenvector[l].im / s};
  rho_x_coin(ctx, R, e);
  return von_neumann_entropy(ctx, R);
}

}  // namespace

double Entanglement_of_formation(context& ctx) {
  const int E = ctx.Edges;
  // The eigen-decomposition of rho_c: lambda[k] and its unit eigenvector at
  // vectors[E k .. E k + E).
  std::vector<complex> lambda(static_cast<std::size_t>(E));
  std::vector<complex> vectors(static_cast<std::size_t>(E) * E);
  if (ctx.options.spectra == spectra_mode::exact) {
    std::vector<complex> Z;
    const std::vector<double> w = hermitian_eigen(ctx.rho_c, &Z);
    for (int k = 0; k < E; ++k) lambda[k] = complex{w[k], 0.0};
    vectors = Z;  // column k of Z, already contiguous
  } else {
    matrix D, V;
    new_matrix(ctx, &D, E, E);
    new_matrix(ctx, &V, E, E);
    QR_algorithm2(ctx, ctx.rho_c, D, V);
    for (int k = 0; k < E; ++k) {
      lambda[k] = at(D, k, k);
      for (int l = 0; l < E; ++l) vectors[static_cast<std::size_t>(E) * k + l] = c_conj(at(V, k, l));
    }
    erase_matrix(ctx, &D);
    erase_matrix(ctx, &V);
  }

  // The four conditional states are independent: each has its own scratch
  // and its own slot of S, summed afterwards in increasing k.
  std::vector<double> S(static_cast<std::size_t>(E), 0.0);
#pragma omp parallel for schedule(static, 1) if (ctx.Nodes1D >= parallel_min_sites)
  for (int k = 0; k < E; ++k) {
    matrix e, R;
    new_matrix(ctx, &e, E, 1);
    new_matrix(ctx, &R, ctx.Nodes1D, ctx.Nodes1D);
    S[k] = conditional_entropy(ctx, vectors.data() + static_cast<std::size_t>(E) * k, lambda[k], R, e);
    erase_matrix(ctx, &e);
    erase_matrix(ctx, &R);
  }

  double total = 0.0;
  for (int k = 0; k < E; ++k) total = total + S[k] * lambda[k].re;
  return total;
}

}  // namespace duowalk
