// The statistics pass of one row with 512-bit vectors, eight nodes at a
// time, lane by lane the plain pass's operations in its order.
#include <cfloat>
#include <cstring>

#include "base/packet.h"
#include "observables/probability_log.h"
#include "walk/kernels/rho_terms_256.h"
#include "walk/kernels/statistics_rows.h"

namespace duowalk {

#ifdef DUOWALK_VECTORS_512
namespace {

// One row with 512-bit vectors, eight nodes at a time, lane by lane the
// same operations in the same order as the plain pass (and so as the
// 256-bit one, statistics_rows_256.cpp): each sum goes node by node in increasing j.
//  - A node's amplitudes V = (v0 | v1 | v2 | v3) in one vector; V V, its
//    pairs of lanes added (re re + im im), gives the |v_a|^2 of two nodes
//    side by side, and a transpose of four such the |v_a|^2 of the eight
//    nodes, a in turn: P = ((|v0|^2 + |v1|^2) + |v2|^2) + |v3|^2 four
//    vector additions for eight nodes.
//  - rho_c's entries x conj(y) as (imaginary part, real part): the products
//    (x.im y.re, x.re y.re) + (-x.re y.im, x.im y.im), the plain pass's two
//    products and one sum or difference (a - b and a + (-b) round alike),
//    with x = (v0, v0, v0, v1) and y = (v1, v2, v3, v2) of one node in one
//    vector ((0,1), (0,2), (0,3), (1,2)), their four operands rearranged
//    from V; (1,3) and (2,3) as the 256-bit pass makes them
//    (rho_terms_256.h); the diagonal the |v_a|^2 above (their imaginary
//    parts stay +0, as shown there).
//  - The joint entropy's logarithms of the eight nodes in one vector, where
//    all are positive normal numbers; their terms subtracted in turn.
//  - The position sums: the eight nodes' pn (1, jd, id jd, |id - jd|) in
//    four vectors, transposed into one (px, my, ij, dist) of each node, added
//    in turn (the weights are whole numbers: exact however they are made).
// An empty node adds a zero to every sum but the entropy's, which leaves the
// sum as it is (see the 256-bit pass); the entropy skips it.

// Entry i of a packet of rho_c's sums kept as (imaginary part, real part).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 complex entry_512(packet<4> x, int i) {
  return complex{x[2 * i + 1], x[2 * i]};
}
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 complex entry_512(packet<2> x, int i) {
  return complex{x[2 * i + 1], x[2 * i]};
}

// (0,1), (0,2), (0,3), (1,2) of one node V, each (imaginary part, real part).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> first_entries(packet<4> V) {
  // Each operand one permutation of V's lanes.
  const packet_bits<4> sign_of_real{1ULL << 63, 0, 1ULL << 63, 0, 1ULL << 63, 0, 1ULL << 63, 0};
  const packet<4> Vn = of_bits<4>(bits_of<4>(V) ^ sign_of_real);  // (-re, im) of each v_a
  const packet<4> x_swapped = permute<1, 0, 1, 0, 1, 0, 3, 2>(V);
  const packet<4> y_re = permute<2, 2, 4, 4, 6, 6, 4, 4>(V);
  const packet<4> x_negated = permute<0, 1, 0, 1, 0, 1, 2, 3>(Vn);
  const packet<4> y_im = permute<3, 3, 5, 5, 7, 7, 5, 5>(V);
  return x_swapped * y_re + x_negated * y_im;
}

// Whether all eight lanes of x are positive normal numbers.
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 bool all_positive_normal(packet<4> x) {
  return all_between(x, DBL_MIN, DBL_MAX);
}

// One node's terms of (0,1), (0,2), (0,3), (1,2) and of (1,3), (2,3).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 void add_node_entries(packet<4>& first, packet<2>& second,
                                                               const complex* v, packet<4> V) {
  first = first + first_entries(V);
  const packet<2> a12 = load<2>(v + 1);
  second = second + conj_terms(a12, swap_parts(a12), v[3]);
}

template <bool keep_P, bool sum_py>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 row_sums row_pass_512_body(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  row_sums r;
  const double id = p - g.N;
  packet<2> sums = splat<2>(0.0);  // px, my, ij and dist side by side
  double hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  double* const P = g.P_row;
  double* const py = g.py;
  double* const P_av = g.P_av + row;
  packet<4> first = splat<4>(0.0);   // (0,1), (0,2), (0,3), (1,2)
  packet<2> second = splat<2>(0.0);  // (1,3), (2,3)
  packet<4> diag = splat<4>(0.0);    // |v0|^2, ., |v1|^2, ., |v2|^2, ., |v3|^2, .
  const packet_bits<4> no_sign = packet_bits<4>{} + 0x7fffffffffffffffULL;
  const double jd0 = g.lo2 - g.N;
  packet<4> jd{jd0, jd0 + 1, jd0 + 2, jd0 + 3, jd0 + 4, jd0 + 5, jd0 + 6, jd0 + 7};
  int q = g.lo2;
  // Eight nodes whose probabilities are not all positive normal numbers
  // leave the inner loop for their entropy terms, which may call the C
  // library: so that the inner loop calls nothing, and keeps its sums in
  // registers.
  double odd_pn[8], odd_t[8];
  bool odd = false;
  while (q + 7 <= g.hi2) {
    for (; q + 7 <= g.hi2;) {
      const complex* const v = amp + static_cast<std::size_t>(q) * 4;
      packet<4> V[8];
      for (int k = 0; k < 8; ++k) V[k] = load<4>(v + 4 * k);
      // (|v0|^2 of nodes k, k + 1, |v1|^2 of both, ...) for k = 0, 2, 4, 6.
      packet<4> U[4];
      for (int k = 0; k < 4; ++k) {
        const packet<4> a = V[2 * k] * V[2 * k], b = V[2 * k + 1] * V[2 * k + 1];
        U[k] = shuffle<0, 8, 2, 10, 4, 12, 6, 14>(a, b) + shuffle<1, 9, 3, 11, 5, 13, 7, 15>(a, b);
      }
      const packet<4> A = shuffle<0, 1, 8, 9, 2, 3, 10, 11>(U[0], U[1]);
      const packet<4> B = shuffle<4, 5, 12, 13, 6, 7, 14, 15>(U[0], U[1]);
      const packet<4> C = shuffle<0, 1, 8, 9, 2, 3, 10, 11>(U[2], U[3]);
      const packet<4> D = shuffle<4, 5, 12, 13, 6, 7, 14, 15>(U[2], U[3]);
      const packet<4> s0 = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(A, C),
                      s1 = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(A, C);
      const packet<4> s2 = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(B, D),
                      s3 = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(B, D);
      const packet<4> pn = ((s0 + s1) + s2) + s3;
      if constexpr (keep_P) std::memcpy(P + q, &pn, sizeof pn);
      if constexpr (sum_py) {
        const packet<4> s = load<4>(py + q) + pn;
        std::memcpy(py + q, &s, sizeof s);
      }
      const packet<4> av = load<4>(P_av + q) + pn;
      std::memcpy(P_av + q, &av, sizeof av);
      for (int k = 0; k < 4; ++k) {
        add_node_entries(first, second, v + 8 * k, V[2 * k]);
        diag = diag + U[k];
        add_node_entries(first, second, v + 8 * k + 4, V[2 * k + 1]);
        diag = diag + shuffle<1, 0, 3, 2, 5, 4, 7, 6>(U[k]);
      }
      // The position sums, node by node.
      const packet<4> m1 = jd * pn, m2 = (id * jd) * pn;
      const packet<4> m3 = of_bits<4>(bits_of<4>(id - jd) & no_sign) * pn;
      jd = jd + 8.0;
      const packet<4> lo01 = shuffle<0, 8, 2, 10, 4, 12, 6, 14>(pn, m1);
      const packet<4> hi01 = shuffle<1, 9, 3, 11, 5, 13, 7, 15>(pn, m1);
      const packet<4> lo23 = shuffle<0, 8, 2, 10, 4, 12, 6, 14>(m2, m3);
      const packet<4> hi23 = shuffle<1, 9, 3, 11, 5, 13, 7, 15>(m2, m3);
      const packet<4> n04 = shuffle<0, 1, 8, 9, 4, 5, 12, 13>(lo01, lo23);  // nodes 0 and 4
      const packet<4> n26 = shuffle<2, 3, 10, 11, 6, 7, 14, 15>(lo01, lo23);
      const packet<4> n15 = shuffle<0, 1, 8, 9, 4, 5, 12, 13>(hi01, hi23);
      const packet<4> n37 = shuffle<2, 3, 10, 11, 6, 7, 14, 15>(hi01, hi23);
      sums = sums + lower(n04);
      sums = sums + lower(n15);
      sums = sums + lower(n26);
      sums = sums + lower(n37);
      sums = sums + upper(n04);
      sums = sums + upper(n15);
      sums = sums + upper(n26);
      sums = sums + upper(n37);
      // The joint entropy's terms.
      packet<4> lg;
      log_of_normal<packet<4>, packet_bits<4>>(pn, lg);
      const packet<4> t = pn * lg / ln2;
      q += 8;
      if (!all_positive_normal(pn)) [[unlikely]] {
        std::memcpy(odd_pn, &pn, sizeof pn);
        std::memcpy(odd_t, &t, sizeof t);
        odd = true;
        break;
      }
      for (int k = 0; k < 8; ++k) hxy -= t[k];
    }
    if (odd) {
      for (int k = 0; k < 8; ++k) {
        const double x = odd_pn[k];
        if (x == 0.0) continue;
        hxy -= is_positive_normal(x) ? odd_t[k] : x * probability_log(x) / ln2;
      }
      odd = false;
    }
  }
  for (; q <= g.hi2; ++q) {
    const complex* const v = amp + static_cast<std::size_t>(q) * 4;
    const packet<4> V = load<4>(v);
    const packet<4> sq = V * V;
    const packet<4> u = shuffle<0, 0, 2, 2, 4, 4, 6, 6>(sq) + shuffle<1, 1, 3, 3, 5, 5, 7, 7>(sq);
    const double pn = ((u[0] + u[2]) + u[4]) + u[6];
    if constexpr (keep_P) P[q] = pn;
    if constexpr (sum_py) py[q] += pn;
    P_av[q] += pn;
    add_node_entries(first, second, v, V);
    diag = diag + u;
    if (pn != 0.0) hxy -= pn * probability_log(pn) / ln2;
    const double jq = jd0 + (q - g.lo2);
    sums = sums + splat<2>(pn) * packet<2>{1.0, jq, id * jq, std::abs(id - jq)};
  }
  position_sums{sums[0], sums[1], sums[2], sums[3]}.put(r, hxy);
  r.rho[1] = entry_512(first, 0);
  r.rho[2] = entry_512(first, 1);
  r.rho[3] = entry_512(first, 2);
  r.rho[5] = entry_512(first, 3);
  r.rho[6] = entry_512(second, 0);
  r.rho[8] = entry_512(second, 1);
  r.rho[0] = complex{diag[0], 0.0};
  r.rho[4] = complex{diag[2], 0.0};
  r.rho[7] = complex{diag[4], 0.0};
  r.rho[9] = complex{diag[6], 0.0};
  return r;
}
DUOWALK_TARGET_512 row_sums row_pass_512(const row_pass_args& g, int p, bool keep_P, bool sum_py) {
  if (keep_P)
    return sum_py ? row_pass_512_body<true, true>(g, p) : row_pass_512_body<true, false>(g, p);
  return sum_py ? row_pass_512_body<false, true>(g, p) : row_pass_512_body<false, false>(g, p);
}

}  // namespace

statistics_row_kernels statistics_rows_512() { return {row_pass_512}; }
#endif

}  // namespace duowalk
