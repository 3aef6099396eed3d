#include "linalg/householder.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace duowalk {

namespace {

// H y = y + f v (v^H y) on B columns at once: B independent dot products
// share the loads of v, each summed over the rows in increasing order.
template <int B>
void reflect_column_block(complex* a, int ld, int k, int m, int j, const complex* v, double f) {
  complex* col[B];
  for (int q = 0; q < B; ++q) col[q] = a + static_cast<std::size_t>(ld) * (j + q) + k;
  double sre[B], sim[B];
  for (int q = 0; q < B; ++q) sre[q] = sim[q] = 0.0;
  for (int r = 0; r < m; ++r) {
    const double vr = v[r].re, vi = v[r].im;
    for (int q = 0; q < B; ++q) {
      const complex y = col[q][r];
      sre[q] += vr * y.re + vi * y.im;  // conj(v_r) y_r
      sim[q] += vr * y.im - vi * y.re;
    }
  }
  for (int r = 0; r < m; ++r) {
    const double ur = f * v[r].re, ui = f * v[r].im;
    for (int q = 0; q < B; ++q) {
      complex& y = col[q][r];
      y.re += ur * sre[q] - ui * sim[q];
      y.im += ur * sim[q] + ui * sre[q];
    }
  }
}

}  // namespace

double make_reflector(const complex* x, int m, complex* v) {
  const double theta = c_angle(x[0]);
  double r2 = 0.0;
  for (int a = 0; a < m; ++a) r2 += c_abs_sq(x[a]);
  const double r = std::sqrt(r2);
  for (int a = 0; a < m; ++a) v[a] = x[a];
  v[0] = c_sum(v[0], c_mult(complex{std::cos(theta), std::sin(theta)}, complex{r, 0.0}));
  double g = 0.0;
  for (int a = 0; a < m; ++a) g += c_abs_sq(v[a]);
  return g != 0.0 ? -2.0 / g : 0.0;
}

void reflect_rows(complex* a, int ld, int k, int m, int j0, int j1, const complex* v, double f) {
  if (f == 0.0) return;  // zero column: H = I
  int j = j0;
  for (; j + 4 <= j1; j += 4) reflect_column_block<4>(a, ld, k, m, j, v, f);
  for (; j < j1; ++j) reflect_column_block<1>(a, ld, k, m, j, v, f);
}

void reflect_columns(complex* a, int ld, int rows, int k, int m, const complex* v, double f,
                     complex* s) {
  if (f == 0.0) return;
  // s = A v over the columns k .. k+m-1, each row's sum in increasing column.
  std::memset(static_cast<void*>(s), 0, sizeof(complex) * static_cast<std::size_t>(rows));
  for (int b = 0; b < m; ++b) {
    const complex* col = a + static_cast<std::size_t>(ld) * (k + b);
    const double vr = v[b].re, vi = v[b].im;
    for (int i = 0; i < rows; ++i) {
      s[i].re += col[i].re * vr - col[i].im * vi;
      s[i].im += col[i].re * vi + col[i].im * vr;
    }
  }
  // A(:, c) += s f conj(v_c)
  for (int c = 0; c < m; ++c) {
    complex* col = a + static_cast<std::size_t>(ld) * (k + c);
    const double wr = f * v[c].re, wi = -f * v[c].im;
    for (int i = 0; i < rows; ++i) {
      col[i].re += s[i].re * wr - s[i].im * wi;
      col[i].im += s[i].re * wi + s[i].im * wr;
    }
  }
}

void qr_load(qr_engine& e, const matrix& A) {
  const int n = A.cols;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  e.n = n;
  e.ak.resize(nn);
  e.next.resize(nn);
  e.v.assign(nn, complex{0.0, 0.0});
  e.f.assign(static_cast<std::size_t>(n), 0.0);
  e.s.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) e.ak[r + static_cast<std::size_t>(n) * c] = at(A, r, c);
}

void qr_factor(qr_engine& e) {
  const int n = e.n;
  for (int k = 0; k < n; ++k) {
    const std::size_t off = k + static_cast<std::size_t>(n) * k;
    const int m = n - k;
    e.f[k] = make_reflector(e.ak.data() + off, m, e.v.data() + off);
    reflect_rows(e.ak.data(), n, k, m, k, n, e.v.data() + off, e.f[k]);
  }
}

void qr_apply_Q(const qr_engine& e, complex* m, int ld, int cols) {
  const int n = e.n;
  for (int k = 0; k < n; ++k)
    reflect_rows(m, ld, k, n - k, 0, cols, e.v.data() + k + static_cast<std::size_t>(n) * k,
                 e.f[k]);
}

void qr_next_iterate(qr_engine& e) {
  const int n = e.n;
  e.next = e.ak;
  for (int k = 0; k < n; ++k)
    reflect_columns(e.next.data(), n, n, k, n - k,
                    e.v.data() + k + static_cast<std::size_t>(n) * k, e.f[k], e.s.data());
}

void qr_eigenvectors(const matrix& A, int iterations, matrix D, matrix V) {
  const int n = A.cols;
  qr_engine e;
  qr_load(e, A);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) at(V, r, c) = complex{r == c ? 1.0 : 0.0, 0.0};
  for (int it = 0; it < iterations; ++it) {
    qr_factor(e);
    qr_apply_Q(e, V.data, V.rows, n);  // V = Q V: the latest factor on the left
    qr_next_iterate(e);
    std::swap(e.ak, e.next);
  }
  // The triangular factor, now in next; -R(k, k) = e^{i theta_k} |x_k|.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) at(D, r, c) = e.next[r + static_cast<std::size_t>(n) * c];
  for (int i = 0; i < n; ++i) {
    complex& d = at(D, i, i);
    d = complex{-d.re, -d.im};
  }
}

}  // namespace duowalk
