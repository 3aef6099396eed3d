#include "observables/packed_state.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "base/matrix.h"
#include "linalg/gram.h"
#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "model/reach.h"

namespace duowalk {

namespace {

std::size_t sz(int n) { return static_cast<std::size_t>(n); }

// The entropy of the Gram matrix of m rows of len entries each (stride
// apart). qr: the sums in order into a matrix for the QR iteration; every
// row is nonzero, so each index is a candidate. exact: BLAS and LAPACK.
double gram_entropy(spectra_mode spectra, const complex* rows, std::size_t stride, int m, int len) {
  if (m == 0) return 0.0;
  if (spectra == spectra_mode::exact) {
    thread_local std::vector<complex> C;
    C.resize(sz(m) * sz(m));
    gram_lower_transposed(rows, stride, m, len, C.data());
    return spectrum_entropy(hermitian_eigenvalues_in_place(matrix_view{m, m, C.data()}));
  }
  thread_local gram_scratch scratch;
  matrix M(m, m);
  gram_matrix_ordered(rows, stride, m, len, M.data(), m, scratch);
  std::vector<int> all(sz(m));
  std::iota(all.begin(), all.end(), 0);
  return von_neumann_entropy(spectra, M, all);
}

}  // namespace

void pack_occupied(const complex* amp, int n1, const reach_box& box, occupied_state& out) {
  out.box = box;
  out.rows.clear();
  out.cols.clear();
  out.amp.clear();
  if (empty_reach(box)) return;
  const int w2 = box.hi2 - box.lo2 + 1;
  std::vector<unsigned char> col_used(sz(w2), 0);
  const auto node = [&](int p, int q) { return amp + 4 * (sz(p) * sz(n1) + sz(q)); };
  for (int p = box.lo1; p <= box.hi1; ++p) {
    bool row_used = false;
    for (int q = box.lo2; q <= box.hi2; ++q) {
      const complex* v = node(p, q);
      bool nonzero = false;
      for (int l = 0; l < 4; ++l) nonzero |= v[l].re != 0.0 || v[l].im != 0.0;
      if (nonzero) {
        col_used[sz(q - box.lo2)] = 1;
        row_used = true;
      }
    }
    if (row_used) out.rows.push_back(p);
  }
  for (int q = 0; q < w2; ++q)
    if (col_used[sz(q)] != 0) out.cols.push_back(box.lo2 + q);
  const std::size_t m2 = out.cols.size();
  out.amp.resize(out.rows.size() * m2 * 4);
  complex* to = out.amp.data();
  for (const int p : out.rows)
    for (const int q : out.cols) {
      const complex* v = node(p, q);
      for (int l = 0; l < 4; ++l) *to++ = v[l];
    }
}

double walker1_position_entropy(spectra_mode spectra, const occupied_state& s) {
  // Row r of X_p's Gram sums: walker 1 at rows[r], its amplitudes (c, l) in order.
  const int m1 = static_cast<int>(s.rows.size()), len = 4 * static_cast<int>(s.cols.size());
  return gram_entropy(spectra, s.amp.data(), sz(len), m1, len);
}

double walker2_position_entropy(spectra_mode spectra, const occupied_state& s) {
  // Regrouped by walker 2's position c, the amplitudes (r, l) in order.
  const int m1 = static_cast<int>(s.rows.size()), m2 = static_cast<int>(s.cols.size());
  thread_local std::vector<complex> by_y;
  by_y.resize(s.amp.size());
  const std::size_t len = 4 * sz(m1);
  for (int r = 0; r < m1; ++r)
    for (int c = 0; c < m2; ++c)
      for (int l = 0; l < 4; ++l)
        by_y[len * sz(c) + 4 * sz(r) + sz(l)] = s.amp[(sz(r) * sz(m2) + sz(c)) * 4 + sz(l)];
  return gram_entropy(spectra, by_y.data(), len, m2, static_cast<int>(len));
}

namespace {

// The scale of eigenvector k's projection: sqrt|lambda_k|, or 1 where
// |lambda_k|^2 <= 1e-10.
double projection_scale(complex lambda) {
  const double negligible = std::pow(10.0, -10.0);
  const double q = c_abs_sq(lambda);
  return q <= negligible ? 1.0 : std::sqrt(std::sqrt(q));
}

}  // namespace

double conditional_entropy_of(spectra_mode spectra, const occupied_state& s,
                              const coin_decomposition& d, int k, std::vector<complex>* kept,
                              std::vector<int>* kept_rows) {
  const int E = 4;
  const double scale = projection_scale(d.lambda[sz(k)]);
  const complex* eigenvector = d.vectors.data() + sz(E) * sz(k);
  complex e[4];
  for (int l = 0; l < E; ++l) e[l] = complex{eigenvector[l].re / scale, eigenvector[l].im / scale};
  // u(r, c) = e^H psi(r, c), once per node; its rows that are not all zero.
  const int m1 = static_cast<int>(s.rows.size()), m2 = static_cast<int>(s.cols.size());
  thread_local std::vector<complex> u;
  u.resize(sz(m1) * sz(m2));
  std::vector<int> rows;
  int m = 0;
  for (int r = 0; r < m1; ++r) {
    complex* ur = u.data() + sz(m) * sz(m2);
    bool nonzero = false;
    for (int c = 0; c < m2; ++c) {
      const complex* v = s.amp.data() + (sz(r) * sz(m2) + sz(c)) * 4;
      complex acc{0.0, 0.0};
      for (int l = 0; l < E; ++l) acc = c_sum(acc, c_mult(c_conj(e[l]), v[l]));
      ur[c] = acc;
      nonzero |= acc.re != 0.0 || acc.im != 0.0;
    }
    if (nonzero) {
      rows.push_back(r);
      ++m;
    }
  }
  if (kept == nullptr) return gram_entropy(spectra, u.data(), sz(m2), m, m2);
  // Exact mode, the matrix kept for S_x.
  kept->resize(sz(m) * sz(m));
  if (m == 0) {
    *kept_rows = rows;
    return 0.0;
  }
  gram_lower_transposed(u.data(), sz(m2), m, m2, kept->data());
  thread_local std::vector<complex> C;
  C.assign(kept->begin(), kept->end());
  *kept_rows = std::move(rows);
  return spectrum_entropy(hermitian_eigenvalues_in_place(matrix_view{m, m, C.data()}));
}

double walker1_entropy_from_conditionals(const occupied_state& s, const coin_decomposition& d,
                                         const std::vector<complex> (&R)[4],
                                         const std::vector<int> (&rows)[4]) {
  const int m1 = static_cast<int>(s.rows.size());
  if (m1 == 0) return 0.0;
  thread_local std::vector<complex> X;
  X.assign(sz(m1) * sz(m1), complex{0.0, 0.0});
  for (int k = 0; k < 4; ++k) {
    const double s_k = projection_scale(d.lambda[sz(k)]);
    const double w = s_k * s_k;
    const std::vector<int>& at_rows = rows[k];
    const std::size_t m = at_rows.size();
    for (std::size_t b = 0; b < m; ++b)
      for (std::size_t a = b; a < m; ++a) {
        const complex z = R[k][a + m * b];
        complex& x = X[sz(at_rows[a]) + sz(m1) * sz(at_rows[b])];
        x = complex{x.re + w * z.re, x.im + w * z.im};
      }
  }
  return spectrum_entropy(hermitian_eigenvalues_in_place(matrix_view{m1, m1, X.data()}));
}

void outcomes_of(spectra_mode spectra, const occupied_state& s, position_outcomes& o, int q0,
                 int q1) {
  const int m2 = static_cast<int>(s.cols.size());
  thread_local std::vector<complex> scaled;
  for (int q = q0; q < q1; ++q) {
    const auto it = std::lower_bound(s.rows.begin(), s.rows.end(), q);
    if (it == s.rows.end() || *it != q) {
      o.p[sz(q)] = 0.0;  // walker 1 is never found there
      o.S[sz(q)] = 0.0;
      continue;
    }
    const complex* row = s.amp.data() + sz(static_cast<int>(it - s.rows.begin())) * sz(m2) * 4;
    // p(a): the probability of finding walker 1 at a = q - N, in increasing position and coin.
    double pa = 0.0;
    for (int c = 0; c < m2; ++c)
      for (int l = 0; l < 4; ++l) pa += c_abs_sq(row[4 * sz(c) + sz(l)]);
    o.p[sz(q)] = pa;
    // The factor over walker 2's occupied positions: its zero rows elsewhere
    // would add only zeros to the iteration's sums.
    o.S[sz(q)] = outcome_entropy(spectra, row, m2, pa, scaled);
  }
}

}  // namespace duowalk
