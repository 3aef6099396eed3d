#include "observables/discord.h"

#include <cstddef>
#include <vector>

#include "linalg/qr.h"
#include "run/threads.h"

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
  // The outcomes are independent: each one's p(a) and entropy go to its own
  // slot, and the weighted sum is taken afterwards in increasing a, so the
  // result does not depend on the number of threads.
  const int n1 = ctx.Nodes1D;
  std::vector<double> p(static_cast<std::size_t>(n1)), S(static_cast<std::size_t>(n1));
#pragma omp parallel if (n1 >= parallel_min_sites)
  {
    std::vector<complex> own(static_cast<std::size_t>(n1) * n1);
    const matrix Y_own{n1, n1, own.data()};
#pragma omp for schedule(dynamic)
    for (int q = 0; q < n1; ++q) {
      const int a = q - ctx.N;
      // The last outcome is left in Y_pos, as a one-matrix loop would leave it.
      const matrix Y = q == n1 - 1 ? ctx.Y_pos : Y_own;
      Truncated_position_measurement(ctx, a, Y);
      // p(a): probability of finding walker 1 at a.
      const complex* row = walker1_row(ctx, a);
      double pa = 0.0;
      for (int y = 0; y < n1; ++y)
        for (int c = 0; c < 4; ++c) pa += c_abs_sq(row[4 * static_cast<std::size_t>(y) + c]);
      if (pa != 0.0) normalize_truncated_position_measurement(Y, pa);
      p[q] = pa;
      S[q] = von_neumann_entropy(ctx, Y);
    }
  }
  for (int q = 0; q < n1; ++q) ctx.S_y_pi[t] = ctx.S_y_pi[t] + p[q] * S[q];
}

void quantum_discord_calc(context& ctx, int t) {
  ctx.quantum_discord[t] = ctx.S_x[t] - ctx.S_c[t] + ctx.S_y_pi[t];
}

}  // namespace duowalk
