#include "observables/density.h"

#include <cstddef>
#include <vector>

#include "run/threads.h"
#include "walk/lattice.h"

namespace duowalk {

namespace {

// out(i, j) = sum_e rows_i[e] conj(rows_j[e]), each sum taken in increasing e
// from zero, for `count` rows of `len` entries. Only j >= i is summed; the
// other half is its conjugate, which is what the same sum gives term by term.
// Four columns j are summed together so that the loads of row i are shared.
template <int B>
void gram_block(const complex* rows, int len, int i, int j, matrix out) {
  const complex* x = rows + static_cast<std::size_t>(len) * i;
  const complex* y[B];
  for (int q = 0; q < B; ++q) y[q] = rows + static_cast<std::size_t>(len) * (j + q);
  double re[B], im[B];
  for (int q = 0; q < B; ++q) re[q] = im[q] = 0.0;
  for (int e = 0; e < len; ++e) {
    const double xr = x[e].re, xi = x[e].im;
    for (int q = 0; q < B; ++q) {
      re[q] += xr * y[q][e].re + xi * y[q][e].im;
      im[q] += xi * y[q][e].re - xr * y[q][e].im;
    }
  }
  for (int q = 0; q < B; ++q) {
    at(out, j + q, i) = complex{re[q], -im[q]};
    at(out, i, j + q) = complex{re[q], im[q]};  // last, so the diagonal keeps its own sum
  }
}

void gram_matrix(const complex* rows, int count, int len, matrix out) {
  // Every element is summed by one thread in its own fixed order.
#pragma omp parallel for schedule(dynamic, 4) if (count >= parallel_min_sites)
  for (int i = 0; i < count; ++i) {
    int j = i;
    for (; j + 4 <= count; j += 4) gram_block<4>(rows, len, i, j, out);
    for (; j < count; ++j) gram_block<1>(rows, len, i, j, out);
  }
}

}  // namespace

void position_trace_2D(context& ctx, const state& s, int n) {
  const int E = ctx.Edges;
  complex acc[4][4] = {};
  // One pass over the nodes in (i, j) order; every sum keeps that order.
  for (int i = -n; i <= n; ++i)
    for (int j = -n; j <= n; ++j) {
      const complex* psi = s.amp.data() + static_cast<std::size_t>(biject(ctx, i, j)) * 4;
      for (int a = 0; a < E; ++a)
        for (int b = 0; b < E; ++b) acc[a][b] = c_sum(acc[a][b], c_mult(psi[a], c_conj(psi[b])));
    }
  for (int a = 0; a < E; ++a)
    for (int b = 0; b < E; ++b) at(ctx.rho_c, a, b) = acc[a][b];
}

void rho_x(context& ctx) {
  // Walker 1 at position i owns the contiguous block of amplitudes (k, l) of
  // the nodes (i, k): X_p is the Gram matrix of those blocks.
  gram_matrix(ctx.s1.amp.data(), ctx.Nodes1D, 4 * ctx.Nodes1D, ctx.X_p);
}

void rho_y(context& ctx) {
  // Regroup the amplitudes by walker 2's position a, in (k, l) order, and
  // take the Gram matrix of those blocks.
  const int n1 = ctx.Nodes1D;
  const std::size_t len = 4 * static_cast<std::size_t>(n1);
  std::vector<complex> by_y(len * n1);
  const complex* amp = ctx.s1.amp.data();
  for (int k = 0; k < n1; ++k)
    for (int a = 0; a < n1; ++a)
      for (int l = 0; l < 4; ++l)
        by_y[len * a + 4 * static_cast<std::size_t>(k) + l] =
            amp[4 * (static_cast<std::size_t>(k) * n1 + a) + l];
  gram_matrix(by_y.data(), n1, static_cast<int>(len), ctx.Y_p);
}

void rho_x_coin(context& ctx, matrix R, const matrix& e) {
  // u(i, k) = e^H psi(i, k), once per node; R(i, j) = sum_k u(i, k) conj(u(j, k)),
  // the projection psi(j, k)^H e being the conjugate of u(j, k).
  const int n1 = ctx.Nodes1D;
  const int E = ctx.Edges;
  std::vector<complex> u(static_cast<std::size_t>(n1) * n1);
  const complex* amp = ctx.s1.amp.data();
  for (std::size_t node = 0; node < u.size(); ++node) {
    complex acc{0.0, 0.0};
    for (int l = 0; l < E; ++l) acc = c_sum(acc, c_mult(c_conj(e.data[l]), amp[4 * node + l]));
    u[node] = acc;
  }
  gram_matrix(u.data(), n1, n1, R);
}

}  // namespace duowalk
