#include "linalg/factor_qr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "linalg/householder.h"
#include "base/packet.h"
#include "linalg/qr.h"
#include "base/vector_width.h"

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

// Workspace of one iteration: G, the column x that fixes the reflector, its
// v, the sums v^H G, and the conjugated row of F of the next reflector split
// for the lanes.
struct factor_work {
  int n = 0, r = 0;
  complex* G = nullptr;
  const complex* F = nullptr;
  complex* x = nullptr;
  complex* v = nullptr;
  complex* s = nullptr;   // r sums (sre, sim), then (sim, sre) of each at s + r
  complex* fk = nullptr;  // per column 4 complexes: (fr, fr) twice, (fi, -fi) twice
};

// v = xs + e^{i theta} |xs| e0 of the column x (m entries) scaled by a power
// of two near 1 / big, big = max |x_i.re|, |x_i.im| > 0, with the operations
// of make_reflector: H = I + f v v^H is the same to the bit as that of x
// itself, since such a scaling is exact, but it stays finite where the
// factor's rows beyond its rank have decayed far below the rounding level:
// there |x|^2 would underflow and -2 / g overflow. make_reflector's last sum
// g = |v|^2 is left to the pass that also forms v^H G.
void scaled_vector(const complex* x, int m, double big, complex* v) {
  const int e = std::ilogb(big);
  double r2 = 0.0;
  if (e > -1000 && e < 1000) {
    // A product with a normal power of two rounds exactly as ldexp does.
    const double scale = std::ldexp(1.0, -e);
    for (int i = 0; i < m; ++i) {
      v[i] = complex{x[i].re * scale, x[i].im * scale};
      r2 += c_abs_sq(v[i]);
    }
  } else if (e <= -1000) {
    // 2^-e is beyond the doubles: two products with normal powers of two,
    // each exact (a scaling up to at most ~1 loses no bit), so the same
    // numbers as ldexp's exact result.
    const double s1 = std::ldexp(1.0, 540), s2 = std::ldexp(1.0, -e - 540);
    for (int i = 0; i < m; ++i) {
      v[i] = complex{(x[i].re * s1) * s2, (x[i].im * s1) * s2};
      r2 += c_abs_sq(v[i]);
    }
  } else {
    for (int i = 0; i < m; ++i) {
      v[i] = complex{std::ldexp(x[i].re, -e), std::ldexp(x[i].im, -e)};
      r2 += c_abs_sq(v[i]);
    }
  }
  const double theta = c_angle(v[0]);
  const double norm = std::sqrt(r2);
  v[0] = c_sum(v[0], c_mult(complex{std::cos(theta), std::sin(theta)}, complex{norm, 0.0}));
}

// The largest |re|, |im| of the columns so far, lane by lane: the maximum
// of a set does not depend on the order it is taken in.
template <int W>
struct largest {
  packet<W> m = splat<W>(0.0);
  DUOWALK_PACKET_INLINE void add(packet<W> x) {
    const packet<W> a = of_bits<W>(bits_of<W>(x) & (packet_bits<W>{} + 0x7fffffffffffffffULL));
    m = a > m ? a : m;
  }
  DUOWALK_PACKET_INLINE double value() const {
    double big = 0.0;
    for (int i = 0; i < 2 * W; ++i) big = std::max(big, m[i]);
    return big;
  }
};

// Row k of F, conjugated, as (fr, fr, fr, fr) and (fi, -fi, fi, -fi).
void split_conjugate_row(factor_work& w, int k) {
  const complex* f = w.F + static_cast<std::size_t>(w.r) * k;
  for (int c = 0; c < w.r; ++c) {
    w.fk[4 * c] = w.fk[4 * c + 1] = complex{f[c].re, f[c].re};
    w.fk[4 * c + 2] = w.fk[4 * c + 3] = complex{f[c].im, -f[c].im};
  }
}

// x[i] = row i of G (rows i0, i0 + 1, ...) times conj(row k of F), summed
// over the columns in increasing order, for the rows [i0, i1): two rows
// side by side on the wide lanes. R is the number of columns, or 0 for w.r.
template <int W, int R>
DUOWALK_PACKET_INLINE void factor_column(const factor_work& w, int i0, int i1, complex* x,
                                         largest<W>& big) {
  const int r = R > 0 ? R : w.r;
  int i = i0;
  if constexpr (W == 2) {
    for (; i + 2 <= i1; i += 2) {
      const complex* g0 = w.G + static_cast<std::size_t>(r) * i;
      const complex* g1 = g0 + r;
      packet<2> acc = splat<2>(0.0);
      for (int c = 0; c < r; ++c) {
        const packet<2> y = load_pair(g0 + c, g1 + c);
        // (re fr - im (-fi), im fr + re (-fi)): y conj(f)
        acc = acc + (y * load<2>(w.fk + 4 * c) + swap_parts(y) * load<2>(w.fk + 4 * c + 2));
      }
      store_pair(x + (i - i0), x + (i - i0) + 1, acc);
      big.add(acc);
    }
  }
  for (; i < i1; ++i) {
    const complex* g = w.G + static_cast<std::size_t>(r) * i;
    packet<1> acc = splat<1>(0.0);
    for (int c = 0; c < r; ++c) {
      const packet<1> y = load<1>(g + c);
      acc = acc + (y * load<1>(w.fk + 4 * c) + swap_parts(y) * load<1>(w.fk + 4 * c + 2));
    }
    store<1>(x + (i - i0), acc);
    if constexpr (W == 2)
      big.add(both_halves(acc));
    else
      big.add(acc);
  }
}

// s[c] = v^H (column c of rows k .. k+m-1 of G) for the C columns from c0,
// summed over the rows in increasing order, the lanes across the columns.
// With Sums the same pass makes the sums of element 0 of H x, (sre, sim) =
// v^H x, and make_reflector's g = |v|^2, the real part of v^H v: x and v
// are two more columns, with the same operations as the scalar sums.
// sums[0] = g, sums[1] = sre, sums[2] = sim.
template <int W, int C, bool Sums>
DUOWALK_PACKET_INLINE void factor_dots(const factor_work& w, int k, int m, int c0, double* sums) {
  constexpr int WW = C % 2 == 0 ? W : 1;
  constexpr int P = C / WW;
  packet<WW> acc[P];
  for (int p = 0; p < P; ++p) acc[p] = splat<WW>(0.0);
  packet<W> xv[3 - W];  // (x, v) side by side, or x and v
  for (int p = 0; p < 3 - W; ++p) xv[p] = splat<W>(0.0);
  const packet<WW> sign = both<WW>(1.0, -1.0);
  const packet<W> sign_xv = both<W>(1.0, -1.0);
  const complex* base = w.G + static_cast<std::size_t>(w.r) * k + c0;
  for (int i = 0; i < m; ++i) {
    const complex* y = base + static_cast<std::size_t>(w.r) * i;
    const packet<WW> vr = broadcast<WW>(&w.v[i].re);
    const packet<WW> vi = broadcast<WW>(&w.v[i].im) * sign;  // (vi, -vi)
    for (int p = 0; p < P; ++p) {
      const packet<WW> q = load<WW>(y + WW * p);
      // (vr re + vi im, vr im - vi re): conj(v_i) y_i
      acc[p] = acc[p] + (q * vr + swap_parts(q) * vi);
    }
    if constexpr (Sums) {
      const packet<W> vr2 = broadcast<W>(&w.v[i].re);
      const packet<W> vi2 = broadcast<W>(&w.v[i].im) * sign_xv;
      if constexpr (W == 2) {
        const packet<2> q = load_pair(w.x + i, w.v + i);
        xv[0] = xv[0] + (q * vr2 + swap_parts(q) * vi2);
      } else {
        const packet<1> qx = load<1>(w.x + i), qv = load<1>(w.v + i);
        xv[0] = xv[0] + (qx * vr2 + swap_parts(qx) * vi2);
        xv[1] = xv[1] + (qv * vr2 + swap_parts(qv) * vi2);
      }
    }
  }
  for (int p = 0; p < P; ++p) {
    store<WW>(w.s + c0 + WW * p, acc[p]);
    store<WW>(w.s + w.r + c0 + WW * p, swap_parts(acc[p]));
  }
  if constexpr (Sums) {
    sums[1] = xv[0][0];
    sums[2] = xv[0][1];
    if constexpr (W == 2)
      sums[0] = xv[0][2];
    else
      sums[0] = xv[1][0];
  }
}

// Row y of G becomes itself plus u s: (y.re + (ur sre - ui sim),
// y.im + (ur sim + ui sre)) with ur + i ui = f v_i.
template <int W, int R>
DUOWALK_PACKET_INLINE void factor_update_row(const factor_work& w, complex* y, const complex& v,
                                             double f) {
  const int r = R > 0 ? R : w.r;
  const complex* S = w.s;
  const complex* T = w.s + r;
  int c = 0;
  if constexpr (W == 2) {
    // (ur, ur) = f (v.re, v.re) and (-ui, ui) = v.im (-f, f)
    const packet<2> ur = broadcast<2>(&v.re) * splat<2>(f);
    const packet<2> ui = broadcast<2>(&v.im) * both<2>(-f, f);
    for (; c + 2 <= r; c += 2)
      store<2>(y + c, load<2>(y + c) + (ur * load<2>(S + c) + ui * load<2>(T + c)));
  }
  const packet<1> ur = splat<1>(v.re) * splat<1>(f);
  const packet<1> ui = splat<1>(v.im) * both<1>(-f, f);
  for (; c < r; ++c) store<1>(y + c, load<1>(y + c) + (ur * load<1>(S + c) + ui * load<1>(T + c)));
}

// Two rows y, y + 4 of a four-column G get factor_update_row's updates,
// and their elements of the next column, factor_column's x, are formed from
// the updated rows while they are still in registers.
DUOWALK_PACKET_INLINE void factor_update_pair_4(const factor_work& w, complex* y, const complex* v,
                                                double f, complex* x, largest<2>& big) {
  const packet<2> S01 = load<2>(w.s), S23 = load<2>(w.s + 2);
  const packet<2> T01 = load<2>(w.s + 4), T23 = load<2>(w.s + 6);
  const packet<2> F = splat<2>(f), FF = both<2>(-f, f);
  packet<2> row[2][2];
  for (int q = 0; q < 2; ++q) {
    // (ur, ur) = f (v.re, v.re) and (-ui, ui) = v.im (-f, f)
    const packet<2> ur = broadcast<2>(&v[q].re) * F;
    const packet<2> ui = broadcast<2>(&v[q].im) * FF;
    complex* yq = y + 4 * q;
    row[q][0] = load<2>(yq) + (ur * S01 + ui * T01);
    row[q][1] = load<2>(yq + 2) + (ur * S23 + ui * T23);
    store<2>(yq, row[q][0]);
    store<2>(yq + 2, row[q][1]);
  }
  // Column c of both rows side by side.
  packet<2> col[4] = {row[0][0], row[1][0], row[0][1], row[1][1]};
  transpose(col[0], col[1]);
  transpose(col[2], col[3]);
  packet<2> acc = splat<2>(0.0);
  for (int c = 0; c < 4; ++c)
    acc = acc + (col[c] * load<2>(w.fk + 4 * c) + swap_parts(col[c]) * load<2>(w.fk + 4 * c + 2));
  store_pair(x, x + 1, acc);
  big.add(acc);
}

// The reflector of column k (its v into w.v) and the sums v^H G; returns f
// (0: the identity) and puts the (k, k) element of the triangular factor,
// element 0 of H x, into *top.
template <int W>
DUOWALK_PACKET_INLINE double factor_reflector(factor_work& w, int k, double big, complex* top) {
  const int m = w.n - k, r = w.r;
  const complex x0 = w.x[0];
  if (big == 0.0) {  // zero column
    *top = x0;
    return 0.0;
  }
  scaled_vector(w.x, m, big, w.v);
  double sums[3];
  int c = 0;
  if (r >= 4) {
    factor_dots<W, 4, true>(w, k, m, 0, sums);
    c = 4;
  } else if (r >= 2) {
    factor_dots<W, 2, true>(w, k, m, 0, sums);
    c = 2;
  } else {
    factor_dots<W, 1, true>(w, k, m, 0, sums);
    c = 1;
  }
  for (; c + 4 <= r; c += 4) factor_dots<W, 4, false>(w, k, m, c, nullptr);
  for (; c + 2 <= r; c += 2) factor_dots<W, 2, false>(w, k, m, c, nullptr);
  if (c < r) factor_dots<W, 1, false>(w, k, m, c, nullptr);
  const double g = sums[0], sre = sums[1], sim = sums[2];
  const double f = g != 0.0 ? -2.0 / g : 0.0;
  if (f == 0.0) {
    *top = x0;
  } else {
    const double ur = f * w.v[0].re, ui = f * w.v[0].im;
    *top = {x0.re + (ur * sre - ui * sim), x0.im + (ur * sim + ui * sre)};
  }
  return f;
}

// One decomposition of F F^H carried on G = F: for each k the reflector of
// column k of R_k = G F^H (rows k ..), its (k, k) element into top[k], and G
// <- H_k G. Column k + 1 is formed in the same pass that applies H_k, row by
// row as each row is done.
template <int W, int R>
DUOWALK_PACKET_INLINE void factor_decomposition(factor_work& w, complex* top) {
  const int n = w.n, r = R > 0 ? R : w.r;
  split_conjugate_row(w, 0);
  largest<W> big;
  factor_column<W, R>(w, 0, n, w.x, big);
  for (int k = 0; k < n; ++k) {
    const int m = n - k;
    const double f = factor_reflector<W>(w, k, big.value(), top + k);
    const bool more = k + 1 < n;
    if (more) split_conjugate_row(w, k + 1);
    big = largest<W>{};
    if (f == 0.0) {  // H = I: G as it is
      if (more) factor_column<W, R>(w, k + 1, n, w.x, big);
      continue;
    }
    complex* g = w.G + static_cast<std::size_t>(r) * k;
    factor_update_row<W, R>(w, g, w.v[0], f);
    int i = 1;
    if constexpr (W == 2) {
      for (; i + 2 <= m; i += 2) {
        complex* y = g + static_cast<std::size_t>(r) * i;
        if constexpr (R == 4) {
          factor_update_pair_4(w, y, w.v + i, f, w.x + i - 1, big);
        } else {
          factor_update_row<W, R>(w, y, w.v[i], f);
          factor_update_row<W, R>(w, y + r, w.v[i + 1], f);
          factor_column<W, R>(w, k + i, k + i + 2, w.x + i - 1, big);
        }
      }
    }
    for (; i < m; ++i) {
      complex* y = g + static_cast<std::size_t>(r) * i;
      factor_update_row<W, R>(w, y, w.v[i], f);
      factor_column<W, R>(w, k + i, k + i + 1, w.x + i - 1, big);
    }
  }
}

// Four columns, the factor of a walker's conditional coin states, with
// every loop over the columns unrolled; any other number as it comes.
template <int W>
DUOWALK_PACKET_INLINE void decompose(factor_work& w, complex* top) {
  if (w.r == 4)
    factor_decomposition<W, 4>(w, top);
  else
    factor_decomposition<W, 0>(w, top);
}

void decomposition_narrow(factor_work& w, complex* top) { decompose<1>(w, top); }

#if defined(DUOWALK_WIDE_VECTORS)
[[gnu::target("avx2")]] void decomposition_wide(factor_work& w, complex* top) {
  decompose<2>(w, top);
}
#endif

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
  std::vector<complex> x(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
  std::vector<complex> sums(2 * static_cast<std::size_t>(r)), fk(4 * static_cast<std::size_t>(r));
  std::vector<double> previous(static_cast<std::size_t>(n)), diag(static_cast<std::size_t>(n));
  estimates->assign(static_cast<std::size_t>(n), complex{});
  row_norms(F.data(), n, r, previous.data());
  void (*decomposition)(factor_work&, complex*) = decomposition_narrow;
#if defined(DUOWALK_WIDE_VECTORS)
  if (wide_reflectors_in_use()) decomposition = decomposition_wide;
#endif
  int done = 0;
  while (done < max_iterations && n > 0) {
    ++done;
    G = F;
    factor_work w{n, r, G.data(), F.data(), x.data(), v.data(), sums.data(), fk.data()};
    decomposition(w, estimates->data());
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
  if (n == 0) done = 1;  // the zero matrix: one iteration of identity reflectors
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
