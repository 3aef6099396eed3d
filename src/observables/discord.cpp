#include "observables/discord.h"

#include <cstddef>

#include "linalg/qr.h"

namespace duowalk {

namespace {

// Amplitudes of the nodes (a, -N .. N), walker 1 held at a: 4 per node.
const complex* walker1_row(const context& ctx, int a) {
  return ctx.s1.amp.data() + 4 * static_cast<std::size_t>(a + ctx.N) * ctx.Nodes1D;
}

}  // namespace

void Truncated_position_measurement(context& ctx, int a, matrix Y) {
  // Y(i, j) = sum_c psi(a, i, c) conj(psi(a, j, c)); the lower half is the
  // conjugate of the upper, term by term.
  const complex* row = walker1_row(ctx, a);
  const int n1 = ctx.Nodes1D;
  for (int j = 0; j < n1; ++j) {
    const complex* pj = row + 4 * static_cast<std::size_t>(j);
    for (int i = 0; i <= j; ++i) {
      const complex* pi_ = row + 4 * static_cast<std::size_t>(i);
      complex acc{0.0, 0.0};
      for (int c = 0; c < ctx.Edges; ++c) acc = c_sum(acc, c_mult(pi_[c], c_conj(pj[c])));
      at(Y, j, i) = c_conj(acc);
      at(Y, i, j) = acc;
    }
  }
}

void normalize_truncated_position_measurement(matrix Y, double p) {
  const std::size_t n = static_cast<std::size_t>(Y.rows) * Y.cols;
  for (std::size_t e = 0; e < n; ++e) Y.data[e] = complex{Y.data[e].re / p, Y.data[e].im / p};
}

void entropy_truncated_measurements(context& ctx, int t) {
  const int n1 = ctx.Nodes1D;
  for (int a = -ctx.N; a <= ctx.N; ++a) {
    Truncated_position_measurement(ctx, a, ctx.Y_pos);
    // p(a): probability of finding walker 1 at a.
    const complex* row = walker1_row(ctx, a);
    double p = 0.0;
    for (int y = 0; y < n1; ++y)
      for (int c = 0; c < 4; ++c) p += c_abs_sq(row[4 * static_cast<std::size_t>(y) + c]);
    if (p != 0.0) normalize_truncated_position_measurement(ctx.Y_pos, p);
    const double S = von_neumann_entropy(ctx, ctx.Y_pos);
    ctx.S_y_pi[t] = ctx.S_y_pi[t] + p * S;
  }
}

void quantum_discord_calc(context& ctx, int t) {
  ctx.quantum_discord[t] = ctx.S_x[t] - ctx.S_c[t] + ctx.S_y_pi[t];
}

}  // namespace duowalk
