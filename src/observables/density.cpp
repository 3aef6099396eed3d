#include "observables/density.h"

#include <cstddef>
#include <vector>

#include "base/threads.h"
#include "model/lattice.h"
#include "model/reach.h"

namespace duowalk {

namespace {

// out(i, j) = sum_e x_i[e] conj(x_j[e]), each sum taken in increasing e from
// zero, over `count` rows x_i = rows + stride * i of `len` entries, row i
// being index first + i of out. Only j >= i is summed; the other half is its
// conjugate, which is what the same sum gives term by term. Four columns j
// are summed together so that the loads of row i are shared. i and j run
// over the list `kept` of the rows that are not all zero.
struct gram_rows {
  const complex* rows;
  int count;
  std::size_t stride;
  int len;
  int first;
};

template <int B>
void gram_block(const gram_rows& g, const int* kept, int a, int b, matrix& out) {
  const int i = kept[a];
  const complex* x = g.rows + g.stride * i;
  const complex* y[B];
  for (int q = 0; q < B; ++q) y[q] = g.rows + g.stride * kept[b + q];
  double re[B], im[B];
  for (int q = 0; q < B; ++q) re[q] = im[q] = 0.0;
  for (int e = 0; e < g.len; ++e) {
    const double xr = x[e].re, xi = x[e].im;
    for (int q = 0; q < B; ++q) {
      re[q] += xr * y[q][e].re + xi * y[q][e].im;
      im[q] += xi * y[q][e].re - xr * y[q][e].im;
    }
  }
  for (int q = 0; q < B; ++q) {
    const int j = g.first + kept[b + q];
    at(out, j, g.first + i) = complex{re[q], -im[q]};
    at(out, g.first + i, j) = complex{re[q], im[q]};  // last, so the diagonal keeps its own sum
  }
}

// The entries of each row left out (e beyond len, rows beyond count) are
// zero, as are their products: the sums are those over the whole rows.
// Returns the indices of out whose rows and columns may be nonzero (those of
// the rows that are not all zero), in increasing order.
std::vector<int> gram_matrix(const gram_rows& g, matrix& out) {
  // A row of zeros (a position the walk has not reached) has zeros in its row
  // and column of the result; the others are summed as they are.
  std::vector<int> kept;
  for (int i = 0; i < g.count; ++i) {
    const complex* x = g.rows + g.stride * i;
    bool zero = true;
    for (int e = 0; e < g.len && zero; ++e) zero = x[e].re == 0.0 && x[e].im == 0.0;
    if (!zero) kept.push_back(i);
  }
  const int m = static_cast<int>(kept.size());
  if (m < out.cols()) reset_matrix(out);
  // Every element is summed by one thread in its own fixed order, on the
  // team the other loops share.
  [[maybe_unused]] const int team = m >= parallel_min_sites ? threads_for(m) : 1;
#pragma omp parallel for schedule(dynamic, 4) if (team > 1) num_threads(team)
  for (int a = 0; a < m; ++a) {
    int b = a;
    for (; b + 4 <= m; b += 4) gram_block<4>(g, kept.data(), a, b, out);
    for (; b < m; ++b) gram_block<1>(g, kept.data(), a, b, out);
  }
  for (int& i : kept) i += g.first;
  return kept;
}

}  // namespace

std::vector<int> rho_x(const lattice& lat, state& psi, density_matrices& dens) {
  // Walker 1 at position i owns the contiguous block of amplitudes (k, l) of
  // the nodes (i, k): X_p is the Gram matrix of those blocks, of which only
  // the reach's rows and columns hold anything.
  const int n1 = lat.Nodes1D;
  const reach_box& b = reach_of(psi, n1);
  if (empty_reach(b)) {
    reset_matrix(dens.X_p);
    return {};
  }
  const complex* first = psi.amp.data() + 4 * (static_cast<std::size_t>(b.lo1) * n1 + b.lo2);
  const int w1 = b.hi1 - b.lo1 + 1, w2 = b.hi2 - b.lo2 + 1;
  return gram_matrix({first, w1, 4 * static_cast<std::size_t>(n1), 4 * w2, b.lo1}, dens.X_p);
}

std::vector<int> rho_y(const lattice& lat, state& psi, density_matrices& dens) {
  // Regroup the amplitudes by walker 2's position a, in (k, l) order, and
  // take the Gram matrix of those blocks.
  // Only the reach's positions are regrouped.
  const int n1 = lat.Nodes1D;
  const reach_box& b = reach_of(psi, n1);
  if (empty_reach(b)) {
    reset_matrix(dens.Y_p);
    return {};
  }
  const int w1 = b.hi1 - b.lo1 + 1, w2 = b.hi2 - b.lo2 + 1;
  const std::size_t len = 4 * static_cast<std::size_t>(w1);
  std::vector<complex> by_y(len * w2);
  const complex* amp = psi.amp.data();
  for (int k = 0; k < w1; ++k)
    for (int a = 0; a < w2; ++a)
      for (int l = 0; l < 4; ++l)
        by_y[len * a + 4 * static_cast<std::size_t>(k) + l] =
            amp[4 * (static_cast<std::size_t>(b.lo1 + k) * n1 + b.lo2 + a) + l];
  return gram_matrix({by_y.data(), w2, len, static_cast<int>(len), b.lo2}, dens.Y_p);
}

std::vector<int> rho_x_coin(const lattice& lat, state& psi, matrix& R, const matrix& e) {
  // u(i, k) = e^H psi(i, k), once per node; R(i, j) = sum_k u(i, k) conj(u(j, k)),
  // the projection psi(j, k)^H e being the conjugate of u(j, k).
  // Nodes outside the reach give u = 0.
  const int n1 = lat.Nodes1D;
  const int E = lat.Edges;
  const reach_box& b = reach_of(psi, n1);
  if (empty_reach(b)) {
    reset_matrix(R);
    return {};
  }
  const int w1 = b.hi1 - b.lo1 + 1, w2 = b.hi2 - b.lo2 + 1;
  std::vector<complex> u(static_cast<std::size_t>(w1) * w2);
  const complex* amp = psi.amp.data();
  for (int p = 0; p < w1; ++p)
    for (int q = 0; q < w2; ++q) {
      const complex* v = amp + 4 * (static_cast<std::size_t>(b.lo1 + p) * n1 + b.lo2 + q);
      complex acc{0.0, 0.0};
      for (int l = 0; l < E; ++l) acc = c_sum(acc, c_mult(c_conj(e.data()[l]), v[l]));
      u[static_cast<std::size_t>(p) * w2 + q] = acc;
    }
  return gram_matrix({u.data(), w1, static_cast<std::size_t>(w2), w2, b.lo1}, R);
}

}  // namespace duowalk
