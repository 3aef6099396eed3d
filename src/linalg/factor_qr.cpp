#include "linalg/factor_qr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "linalg/householder.h"
#include "linalg/qr.h"

namespace duowalk {

namespace {

constexpr int max_iterations = 50;

// Squared row norms of the n x r block F: the diagonal of F F^H.
void row_norms(const complex* F, int n, int r, double* d) {
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int c = 0; c < r; ++c) s += c_abs_sq(F[static_cast<std::size_t>(r) * i + c]);
    d[i] = s;
  }
}

// Rows k .. k+m-1 of the n x r row-major block G become H times themselves,
// H = I + f v v^H: y += f v (v^H y) on each of the r columns.
void reflect_factor_rows(complex* G, int r, int k, int m, const complex* v, double f) {
  if (f == 0.0) return;  // zero column: H = I
  complex* base = G + static_cast<std::size_t>(r) * k;
  double sre[8], sim[8];
  for (int c0 = 0; c0 < r; c0 += 8) {
    const int w = r - c0 < 8 ? r - c0 : 8;
    for (int c = 0; c < w; ++c) sre[c] = sim[c] = 0.0;
    for (int i = 0; i < m; ++i) {
      const double vr = v[i].re, vi = v[i].im;
      const complex* y = base + static_cast<std::size_t>(r) * i + c0;
      for (int c = 0; c < w; ++c) {
        sre[c] += vr * y[c].re + vi * y[c].im;  // conj(v_i) y_i
        sim[c] += vr * y[c].im - vi * y[c].re;
      }
    }
    for (int i = 0; i < m; ++i) {
      const double ur = f * v[i].re, ui = f * v[i].im;
      complex* y = base + static_cast<std::size_t>(r) * i + c0;
      for (int c = 0; c < w; ++c) {
        y[c].re += ur * sre[c] - ui * sim[c];
        y[c].im += ur * sim[c] + ui * sre[c];
      }
    }
  }
}

// The reflector of the column x (m entries), v and f as make_reflector gives
// them for x scaled by a power of two near 1 / max |x_i|. H = I + f v v^H is
// the same to the bit as that of x itself, since such a scaling is exact, but
// it stays finite where the factor's rows beyond its rank have decayed far
// below the rounding level: there |x|^2 would underflow and -2 / g overflow.
// A zero column still gives f = 0, the identity.
double scaled_reflector(const complex* x, int m, complex* v, complex* xs) {
  double big = 0.0;
  for (int i = 0; i < m; ++i) big = std::max(big, std::max(std::abs(x[i].re), std::abs(x[i].im)));
  if (big == 0.0) {
    for (int i = 0; i < m; ++i) v[i] = complex{};
    return 0.0;
  }
  const int e = std::ilogb(big);
  if (e > -1000 && e < 1000) {
    // A product with a normal power of two rounds exactly as ldexp does.
    const double scale = std::ldexp(1.0, -e);
    for (int i = 0; i < m; ++i) xs[i] = complex{x[i].re * scale, x[i].im * scale};
  } else {
    for (int i = 0; i < m; ++i) xs[i] = complex{std::ldexp(x[i].re, -e), std::ldexp(x[i].im, -e)};
  }
  return make_reflector(xs, m, v);
}

// Element 0 of H x, the (k, k) element of the triangular factor.
complex reflected_top(const complex* x, int m, const complex* v, double f) {
  if (f == 0.0) return x[0];
  double sre = 0.0, sim = 0.0;
  for (int i = 0; i < m; ++i) {
    sre += v[i].re * x[i].re + v[i].im * x[i].im;
    sim += v[i].re * x[i].im - v[i].im * x[i].re;
  }
  const double ur = f * v[0].re, ui = f * v[0].im;
  return {x[0].re + (ur * sre - ui * sim), x[0].im + (ur * sim + ui * sre)};
}

}  // namespace

int QR_algorithm_factor(const complex* F0, int n_all, int r, std::vector<complex>* estimates) {
  const double tolerance = std::pow(10.0, -5.0);
  // Rows of F that are exactly zero (unreached positions) stay zero, with
  // identity reflectors and zeros in every other reflector: the iteration
  // runs on the other rows alone, with the same operations less additions of
  // exact zeros, and their estimates are -0.
  std::vector<int> kept;
  std::vector<complex> F;
  for (int i = 0; i < n_all; ++i) {
    const complex* row = F0 + static_cast<std::size_t>(r) * i;
    bool zero = true;
    for (int c = 0; c < r; ++c) zero = zero && row[c].re == 0.0 && row[c].im == 0.0;
    if (zero) continue;
    kept.push_back(i);
    F.insert(F.end(), row, row + r);
  }
  const int n = static_cast<int>(kept.size());
  std::vector<complex> G(F.size());
  std::vector<complex> x(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n)),
      xs(static_cast<std::size_t>(n));
  std::vector<double> previous(static_cast<std::size_t>(n)), diag(static_cast<std::size_t>(n));
  estimates->assign(static_cast<std::size_t>(n), complex{});
  row_norms(F.data(), n, r, previous.data());
  int done = 0;
  while (done < max_iterations) {
    ++done;
    G = F;
    for (int k = 0; k < n; ++k) {
      const int m = n - k;
      // Column k of R_k = G_k F^H from row k down.
      const complex* fk = F.data() + static_cast<std::size_t>(r) * k;
      for (int i = 0; i < m; ++i) {
        const complex* g = G.data() + static_cast<std::size_t>(r) * (k + i);
        complex acc{0.0, 0.0};
        for (int c = 0; c < r; ++c) acc = c_sum(acc, c_mult(g[c], c_conj(fk[c])));
        x[i] = acc;
      }
      const double f = scaled_reflector(x.data(), m, v.data(), xs.data());
      (*estimates)[k] = reflected_top(x.data(), m, v.data(), f);
      reflect_factor_rows(G.data(), r, k, m, v.data(), f);
    }
    // G = Q F: the factor of the next iterate Q A Q^H. The cost is the squared
    // change of the diagonal, that is of the squared row norms.
    row_norms(G.data(), n, r, diag.data());
    double cost = 0.0;
    for (int i = 0; i < n; ++i) {
      const double d = diag[i] - previous[i];
      cost += d * d;
    }
    std::swap(F, G);
    std::swap(previous, diag);
    if (cost <= tolerance) break;
  }
  // -R(k, k) = e^{i theta_k} |x_k|: the estimates.
  std::vector<complex> all(static_cast<std::size_t>(n_all), complex{-0.0, -0.0});
  for (int k = 0; k < n; ++k) all[kept[k]] = complex{-(*estimates)[k].re, -(*estimates)[k].im};
  *estimates = std::move(all);
  return done;
}

double von_neumann_entropy_factor(const complex* F, int n, int r) {
  std::vector<complex> d;
  QR_algorithm_factor(F, n, r, &d);
  return entropy_of_diagonal(d.data(), n);
}

}  // namespace duowalk
