#include "observables/entanglement.h"

#include <cmath>
#include <vector>

#include "linalg/qr.h"
#include "observables/density.h"

namespace duowalk {

double Entanglement_of_formation(context& ctx) {
  const int E = ctx.Edges;
  matrix D, V, e, R;
  new_matrix(ctx, &D, E, E);
  new_matrix(ctx, &V, E, E);
  new_matrix(ctx, &e, E, 1);
  new_matrix(ctx, &R, ctx.Nodes1D, ctx.Nodes1D);
  QR_algorithm2(ctx, ctx.rho_c, D, V);

  const double negligible = std::pow(10.0, -10.0);
  std::vector<double> S(static_cast<std::size_t>(E), 0.0);
  for (int k = 0; k < E; ++k) {
    // e = conj(row k of V) / sqrt|lambda_k|, so that the conditional position
    // state it projects out has unit trace.
    const double q = c_abs_sq(at(D, k, k));
    const double s = q <= negligible ? 1.0 : std::sqrt(std::sqrt(q));
    for (int l = 0; l < E; ++l) {
      const complex z = c_conj(at(V, k, l));
      e.data[l] = complex{z.re / s, z.im / s};
    }
    rho_x_coin(ctx, R, e);
    S[k] = von_neumann_entropy(ctx, R);
  }

  double total = 0.0;
  for (int k = 0; k < E; ++k) total = total + S[k] * at(D, k, k).re;

  erase_matrix(ctx, &D);
  erase_matrix(ctx, &V);
  erase_matrix(ctx, &e);
  erase_matrix(ctx, &R);
  return total;
}

}  // namespace duowalk
