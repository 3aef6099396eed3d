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
// i and j run over the list `kept` of the rows that are not all zero.
template <int B>
void gram_block(const complex* rows, int len, const int* kept, int a, int b, matrix out) {
  const int i = kept[a];
  const complex* x = rows + static_cast<std::size_t>(len) * i;
  const complex* y[B];
  for (int q = 0; q < B; ++q) y[q] = rows + static_cast<std::size_t>(len) * kept[b + q];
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
    const int j = kept[b + q];
    at(out, j, i) = complex{re[q], -im[q]};
    at(out, i, j) = complex{re[q], im[q]};  // last, so the diagonal keeps its own sum
  }
}

void gram_matrix(const complex* rows, int count, int len, matrix out) {
  // A row of zeros (a position the walk has not reached) has zeros in its row
  // and column of the result; the others are summed as they are.
  std::vector<int> kept;
  for (int i = 0; i < count; ++i) {
    const complex* x = rows + static_cast<std::size_t>(len) * i;
    bool zero = true;
    for (int e = 0; e < len && zero; ++e) zero = x[e].re == 0.0 && x[e].im == 0.0;
    if (!zero) kept.push_back(i);
  }
  const int m = static_cast<int>(kept.size());
  if (m < count) reset_matrix(&out);
  // Every element is summed by one thread in its own fixed order.
#pragma omp parallel for schedule(dynamic, 4) if (count >= parallel_min_sites)
  for (int a = 0; a < m; ++a) {
    int b = a;
    for (; b + 4 <= m; b += 4) gram_block<4>(rows, len, kept.data(), a, b, out);
    for (; b < m; ++b) gram_block<1>(rows, len, kept.data(), a, b, out);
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
