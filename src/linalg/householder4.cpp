#include "linalg/householder4.h"

#include "linalg/householder.h"

#if defined(__GNUC__)

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/packet.h"

namespace duowalk {

namespace {

constexpr int n = 4;

// Four doubles of a row or a column, as two 128-bit packets (two pairs) or
// as one 256-bit packet, their lanes taken as doubles.
struct two_pairs {
  packet<1> lo, hi;
  double operator[](int i) const { return i < 2 ? lo[i] : hi[i - 2]; }
};

[[gnu::always_inline]] inline two_pairs operator+(two_pairs a, two_pairs b) {
  return {a.lo + b.lo, a.hi + b.hi};
}
[[gnu::always_inline]] inline two_pairs operator-(two_pairs a, two_pairs b) {
  return {a.lo - b.lo, a.hi - b.hi};
}
[[gnu::always_inline]] inline two_pairs operator*(double s, two_pairs a) {
  const packet<1> p = splat<1>(s);
  return {p * a.lo, p * a.hi};
}
[[gnu::always_inline]] inline two_pairs operator*(two_pairs a, double s) {
  const packet<1> p = splat<1>(s);
  return {a.lo * p, a.hi * p};
}
[[gnu::always_inline]] inline two_pairs& operator+=(two_pairs& a, two_pairs b) { return a = a + b; }

template <class L>
[[gnu::always_inline]] inline L four(double a, double b, double c, double d) {
  if constexpr (std::is_same_v<L, packet<2>>)
    return packet<2>{a, b, c, d};
  else
    return two_pairs{packet<1>{a, b}, packet<1>{c, d}};
}

// Lanes below j0 from old, the others from fresh.
template <int j0>
[[gnu::always_inline]] inline packet<2> keep_below(packet<2> old, packet<2> fresh) {
  return shuffle<(j0 > 0 ? 0 : 4), (j0 > 1 ? 1 : 5), (j0 > 2 ? 2 : 6), 7>(old, fresh);
}
template <int j0>
[[gnu::always_inline]] inline packet<1> keep_below(packet<1> old, packet<1> fresh) {
  static_assert(j0 == 1);
  return shuffle<0, 3>(old, fresh);
}
template <int j0>
[[gnu::always_inline]] inline two_pairs keep_below(two_pairs old, two_pairs fresh) {
  if constexpr (j0 == 1)
    return {shuffle<0, 3>(old.lo, fresh.lo), fresh.hi};
  else if constexpr (j0 == 2)
    return {old.lo, fresh.hi};
  else
    return {old.lo, shuffle<0, 3>(old.hi, fresh.hi)};
}

// The rows of p become the columns of q.
[[gnu::always_inline]] inline void transpose(packet<2>* q, const packet<2>* p) {
  const packet<2> t0 = shuffle<0, 4, 2, 6>(p[0], p[1]), t1 = shuffle<1, 5, 3, 7>(p[0], p[1]);
  const packet<2> t2 = shuffle<0, 4, 2, 6>(p[2], p[3]), t3 = shuffle<1, 5, 3, 7>(p[2], p[3]);
  q[0] = shuffle<0, 1, 4, 5>(t0, t2);
  q[1] = shuffle<0, 1, 4, 5>(t1, t3);
  q[2] = shuffle<2, 3, 6, 7>(t0, t2);
  q[3] = shuffle<2, 3, 6, 7>(t1, t3);
}
[[gnu::always_inline]] inline void transpose(two_pairs* q, const two_pairs* p) {
  q[0] = {shuffle<0, 2>(p[0].lo, p[1].lo), shuffle<0, 2>(p[2].lo, p[3].lo)};
  q[1] = {shuffle<1, 3>(p[0].lo, p[1].lo), shuffle<1, 3>(p[2].lo, p[3].lo)};
  q[2] = {shuffle<0, 2>(p[0].hi, p[1].hi), shuffle<0, 2>(p[2].hi, p[3].hi)};
  q[3] = {shuffle<1, 3>(p[0].hi, p[1].hi), shuffle<1, 3>(p[2].hi, p[3].hi)};
}

// Real and imaginary parts apart, one row (or one column) per vector of four
// lanes: rows for the reflections of rows (the factor, V), columns for those
// of columns (the next iterate).
template <class L>
struct block {
  L re[n];
  L im[n];
};

// Reflector k: v in entries 0 .. n-k-1 and its scale f, as make_reflector
// gives them; the column x they were made from; and the phase factor
// (cos theta, sin theta) of x(0).
struct reflector {
  double vre[n], vim[n];
  double f = 0.0;
  double xre[n], xim[n];
  double c = 0.0, s = 0.0;
  bool made = false;
};

[[gnu::always_inline]] inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The reflector of the column x (m entries), with make_reflector's
// operations. theta, cos theta and sin theta are functions of the bits of
// x(0) alone, and the reflector of the bits of x alone: once the iterate has
// converged its diagonal repeats to the bit from one iteration to the next,
// and what was made from the same bits is kept.
template <int m>
[[gnu::always_inline]] inline void make_reflector_4(const double* xre, const double* xim,
                                                    reflector& h) {
  const bool same_phase = h.made && same_bits(xre[0], h.xre[0]) && same_bits(xim[0], h.xim[0]);
  if (same_phase) {
    bool same = true;
    for (int r = 1; r < m; ++r)
      same = same && same_bits(xre[r], h.xre[r]) && same_bits(xim[r], h.xim[r]);
    if (same) return;
  } else {
    const double theta = c_angle(complex{xre[0], xim[0]});
    h.c = std::cos(theta);
    // sin through a copy the compiler cannot see through: a fused sincos need
    // not round as cos and sin do.
    volatile double theta_copy = theta;
    h.s = std::sin(theta_copy);
  }
  h.made = true;
  for (int r = 0; r < m; ++r) {
    h.xre[r] = xre[r];
    h.xim[r] = xim[r];
  }
  // v = x + e^{i theta} |x| e0
  double r2 = 0.0;
  for (int r = 0; r < m; ++r) r2 += xre[r] * xre[r] + xim[r] * xim[r];
  const double norm = std::sqrt(r2);
  h.vre[0] = xre[0] + (h.c * norm - h.s * 0.0);
  h.vim[0] = xim[0] + (h.s * norm + h.c * 0.0);
  for (int r = 1; r < m; ++r) {
    h.vre[r] = xre[r];
    h.vim[r] = xim[r];
  }
  double g = 0.0;
  for (int r = 0; r < m; ++r) g += h.vre[r] * h.vre[r] + h.vim[r] * h.vim[r];
  h.f = g != 0.0 ? -2.0 / g : 0.0;
}

// The lanes a reflection works on: all four (span -1), or the high pair
// (span 1) of two pairs.
template <int span, class L>
[[gnu::always_inline]] inline auto& lanes_of(L& x) {
  if constexpr (span < 0)
    return x;
  else
    return x.hi;
}

// Rows k .. n-1 of the rows re, im (lanes: columns) become H times
// themselves, the lanes below j0 of the span left as they are: y += f v (v^H y),
// each column's dot product summed over the rows in increasing order
// (reflect_rows).
template <int k, int j0, int span, class L>
[[gnu::always_inline]] inline void reflect_rows_4(L* re, L* im, const reflector& h) {
  if (h.f == 0.0) return;  // zero column: H = I
  using T = std::remove_reference_t<decltype(lanes_of<span>(re[0]))>;
  constexpr int m = n - k;
  T sre{}, sim{};
  for (int r = 0; r < m; ++r) {
    const double vr = h.vre[r], vi = h.vim[r];
    const T yr = lanes_of<span>(re[k + r]), yi = lanes_of<span>(im[k + r]);
    sre += vr * yr + vi * yi;  // conj(v_r) y_r
    sim += vr * yi - vi * yr;
  }
  for (int r = 0; r < m; ++r) {
    const double ur = h.f * h.vre[r], ui = h.f * h.vim[r];
    T& yr = lanes_of<span>(re[k + r]);
    T& yi = lanes_of<span>(im[k + r]);
    const T fresh_re = yr + (ur * sre - ui * sim);
    const T fresh_im = yi + (ur * sim + ui * sre);
    if constexpr (j0 == 0) {
      yr = fresh_re;
      yi = fresh_im;
    } else {
      yr = keep_below<j0>(yr, fresh_re);
      yi = keep_below<j0>(yi, fresh_im);
    }
  }
}

// Decomposition step k on the iterate: rows k .. n-1 of the columns k .. n-1.
// Two pairs skip the low pair once it holds only columns left of k.
template <int k>
[[gnu::always_inline]] inline void reflect_factor(block<packet<2>>& a, const reflector& h) {
  reflect_rows_4<k, k, -1>(a.re, a.im, h);
}
template <int k>
[[gnu::always_inline]] inline void reflect_factor(block<two_pairs>& a, const reflector& h) {
  if constexpr (k < 2)
    reflect_rows_4<k, k, -1>(a.re, a.im, h);
  else
    reflect_rows_4<k, k - 2, 1>(a.re, a.im, h);
}

// Columns k .. n-1 of the column-major block b become themselves times H:
// s = b v summed over the columns in increasing order, then
// b(:, c) += s f conj(v_c) (reflect_columns).
template <int k, class L>
[[gnu::always_inline]] inline void reflect_columns_4(block<L>& b, const reflector& h) {
  if (h.f == 0.0) return;
  constexpr int m = n - k;
  L sre{}, sim{};
  for (int c = 0; c < m; ++c) {
    const L cr = b.re[k + c], ci = b.im[k + c];
    const double vr = h.vre[c], vi = h.vim[c];
    sre += cr * vr - ci * vi;
    sim += cr * vi + ci * vr;
  }
  for (int c = 0; c < m; ++c) {
    const double wr = h.f * h.vre[c], wi = -h.f * h.vim[c];
    b.re[k + c] += sre * wr - sim * wi;
    b.im[k + c] += sre * wi + sim * wr;
  }
}

// Reflector k from rows k .. n-1 of column k of the row-major iterate.
template <int k, class L>
[[gnu::always_inline]] inline void reflector_of_rows(const block<L>& a, reflector& h) {
  double xre[n - k], xim[n - k];
  for (int r = 0; r < n - k; ++r) {
    xre[r] = a.re[k + r][k];
    xim[r] = a.im[k + r][k];
  }
  make_reflector_4<n - k>(xre, xim, h);
}

// Reflector 0 from column 0 of the column-major next iterate: that column
// is final once reflector 0 has been applied, so the next decomposition's
// first reflector (square root, division, perhaps trigonometry) is made
// while the other columns are still being reflected.
template <class L>
[[gnu::always_inline]] inline void reflector_of_column(const block<L>& b, reflector& h) {
  double xre[n], xim[n];
  for (int r = 0; r < n; ++r) {
    xre[r] = b.re[0][r];
    xim[r] = b.im[0][r];
  }
  make_reflector_4<n>(xre, xim, h);
}

template <class L>
[[gnu::always_inline]] inline void iterate(const_matrix_view A, int iterations, matrix_view D,
                                           matrix_view V) {
  block<L> a, b, v;  // a: iterate, then its triangular factor (rows); b: next iterate (columns)
  for (int r = 0; r < n; ++r) {
    a.re[r] = four<L>(at(A, r, 0).re, at(A, r, 1).re, at(A, r, 2).re, at(A, r, 3).re);
    a.im[r] = four<L>(at(A, r, 0).im, at(A, r, 1).im, at(A, r, 2).im, at(A, r, 3).im);
    v.re[r] =
        four<L>(r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0, r == 3 ? 1.0 : 0.0);
    v.im[r] = four<L>(0.0, 0.0, 0.0, 0.0);
  }
  reflector h[n];
  reflector_of_rows<0>(a, h[0]);
  for (int it = 0; it < iterations; ++it) {
    const bool last = it + 1 == iterations;
    reflect_factor<0>(a, h[0]);
    reflect_rows_4<0, 0, -1>(v.re, v.im, h[0]);  // V = H_k V, the latest on the left
    reflector_of_rows<1>(a, h[1]);
    reflect_factor<1>(a, h[1]);
    reflect_rows_4<1, 0, -1>(v.re, v.im, h[1]);
    reflector_of_rows<2>(a, h[2]);
    reflect_factor<2>(a, h[2]);
    reflect_rows_4<2, 0, -1>(v.re, v.im, h[2]);
    reflector_of_rows<3>(a, h[3]);
    reflect_factor<3>(a, h[3]);
    reflect_rows_4<3, 0, -1>(v.re, v.im, h[3]);
    // b = R H_0 H_1 H_2 H_3
    transpose(b.re, a.re);
    transpose(b.im, a.im);
    reflect_columns_4<0>(b, h[0]);
    if (!last) reflector_of_column(b, h[0]);
    reflect_columns_4<1>(b, h[1]);
    reflect_columns_4<2>(b, h[2]);
    reflect_columns_4<3>(b, h[3]);
    if (!last) {  // the last factor stays in a
      transpose(a.re, b.re);
      transpose(a.im, b.im);
    }
  }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const double re = a.re[r][c], im = a.im[r][c];
      at(D, r, c) = r == c ? complex{-re, -im} : complex{re, im};
      at(V, r, c) = complex{v.re[r][c], v.im[r][c]};
    }
}

void iterate_in_pairs(const_matrix_view A, int iterations, matrix_view D, matrix_view V) {
  iterate<two_pairs>(A, iterations, D, V);
}

#if defined(DUOWALK_WIDE_VECTORS)
[[gnu::target("avx2")]] void iterate_in_quads(const_matrix_view A, int iterations, matrix_view D,
                                              matrix_view V) {
  iterate<packet<2>>(A, iterations, D, V);
}
#endif

}  // namespace

void qr_eigenvectors_4(const_matrix_view A, int iterations, matrix_view D, matrix_view V,
                       lane_width width) {
#if defined(DUOWALK_WIDE_VECTORS)
  if (width == lane_width::widest && __builtin_cpu_supports("avx2")) {
    iterate_in_quads(A, iterations, D, V);
    return;
  }
#endif
  (void)width;
  iterate_in_pairs(A, iterations, D, V);
}

}  // namespace duowalk

#else  // no vector extensions: the general engine, which gives the same bits

namespace duowalk {

void qr_eigenvectors_4(const_matrix_view A, int iterations, matrix_view D, matrix_view V,
                       lane_width) {
  qr_eigenvectors(A, iterations, D, V);
}

}  // namespace duowalk

#endif
