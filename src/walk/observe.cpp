#include "walk/observe.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "base/packet.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include "linalg/qr.h"
#include "base/vector_width.h"
#include "observables/probability_log.h"
#include "observables/statistics.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "model/reach.h"
#include "model/state.h"
#include "walk/pipeline.h"

// The row passes on 256 and 512 bits are written with helpers of their own
// target, always inlined, as GCC takes them; clang takes such helpers, called
// with packets, for calls across vector widths, so its builds (the fuzzing
// harness) take the plain pass: the same numbers.
#if defined(DUOWALK_WIDE_VECTORS) && defined(DUOWALK_VECTORS_512)
#define DUOWALK_ROW_PASS_WIDE 1
#endif

namespace duowalk {

namespace {

constexpr int upper_index(int a, int b) { return a * 4 - a * (a - 1) / 2 + (b - a); }

// Where one row's pass reads and writes: P_row (written only with keep_P)
// and py (walker 2's marginal of the row's block, added to only with
// sum_py), both indexed by the column.
struct row_pass_args {
  const complex* amp;
  double* P_row;
  double* py;
  double* P_av;
  int n1, N, lo2, hi2;
};

// A row's position sums of one node at a time, in locals: the stores into P
// and P_av could otherwise alias them and force every sum through memory at
// every node. Positions as doubles: every product and difference below is
// of whole numbers well inside 2^53, so it is the same exactly as in
// integers.
struct position_sums {
  double px = 0, my = 0, ij = 0, dist = 0;
  void add(double pn, double id, double jd) {
    px += pn;
    my += jd * pn;
    ij += (id * jd) * pn;
    dist += std::abs(id - jd) * pn;
  }
  void put(row_sums& r, double hxy) const {
    r.px = px;
    r.my = my;
    r.ij = ij;
    r.dist = dist;
    r.hxy = hxy;
  }
};

// One walker-1 row p: P and P_av of its nodes and its sums, each in
// increasing j.
template <bool keep_P, bool sum_py>
row_sums row_pass_narrow(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  row_sums r;
  const double id = p - g.N;
  double jd = g.lo2 - g.N;
  position_sums sums;
  double hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  double* const P = g.P_row;
  double* const py = g.py;
  double* const P_av = g.P_av + row;
  for (int q = g.lo2; q <= g.hi2; ++q, jd += 1.0) {
    const complex* v = amp + static_cast<std::size_t>(q) * 4;
    // |v0|^2 + |v1|^2 + |v2|^2 + |v3|^2 in that order (none is -0).
    const double pn = ((c_abs_sq(v[0]) + c_abs_sq(v[1])) + c_abs_sq(v[2])) + c_abs_sq(v[3]);
    if constexpr (keep_P) P[q] = pn;
    if constexpr (sum_py) py[q] += pn;
    // An empty node (outside the light cone, or of the wrong parity) adds
    // exactly nothing to any sum below.
    if (pn == 0.0) continue;
    P_av[q] += pn;
    sums.add(pn, id, jd);
    hxy -= pn * probability_log(pn) / ln2;
    int e = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b, ++e) r.rho[e] = c_sum(r.rho[e], c_mult(v[a], c_conj(v[b])));
  }
  sums.put(r, hxy);
  return r;
}

#ifdef DUOWALK_ROW_PASS_WIDE
// The sums of rho_c's entries over a row with 256-bit vectors, each pair of
// lanes one entry x conj(y) as (imaginary part, real part): x.im y.re -
// x.re y.im and x.re y.re + x.im y.im, the products and the one sum or
// difference of the plain pass's c_mult(x, c_conj(y)) (a - b and a + (-b)
// round alike). With X = (x | x') two amplitudes as they lie in memory and
// y.re and y.im each in all four lanes (loaded so), one vector subtraction
// and addition, lane by lane, gives both: addsub((X.im, X.re) y.re, X y.im).
// X = (v0 | v1) with y = v1, v2 and v3 gives (0, 1), (0, 2), (0, 3), (1, 2)
// and (1, 3), X = (v2 | v3) with y = v3 gives (2, 3); the lanes of (1, 1)
// and (3, 3) this makes go unused. The diagonal entries are the |v_a|^2
// that P is made of (re re + im im, the real part of v_a conj(v_a) to the
// bit); their imaginary parts, re (-im) + im re, are exactly +0 at every
// node, and so are their sums.
struct wide_rho {
  packet<2> e01 = splat<2>(0.0), e02 = e01, e03 = e01, e23 = e01;  // (0,1) with (1,1), ...
  packet<2> diag = e01;  // (|v0|^2, |v2|^2, |v1|^2, |v3|^2)
};

DUOWALK_PACKET_INLINE __attribute__((target("avx"))) packet<2> conj_terms(packet<2> x, packet<2> x_swapped, const complex& y) {
  return __builtin_ia32_addsubpd256(x_swapped * broadcast<2>(&y.re), x * broadcast<2>(&y.im));
}

// One node's terms of rho_c: a01 = (v0 | v1), a23 = (v2 | v3), sq the |v_a|^2.
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) void add_rho(wide_rho& r, const complex* v, packet<2> a01, packet<2> a23,
                                   packet<2> sq) {
  const packet<2> s01 = swap_parts(a01), s23 = swap_parts(a23);
  r.e01 = r.e01 + conj_terms(a01, s01, v[1]);
  r.e02 = r.e02 + conj_terms(a01, s01, v[2]);
  r.e03 = r.e03 + conj_terms(a01, s01, v[3]);
  r.e23 = r.e23 + conj_terms(a23, s23, v[3]);
  r.diag = r.diag + sq;
}

// The position sums of one node, pn_all its P in every lane: pn (1, jd, id jd,
// |id - jd|) with the weights' last lane's sign cleared, and the weights'
// step to the next node. (Functions of their own, always inlined, rather
// than lambdas: a lambda does not take the AVX target of the body around it,
// and where it is not inlined its packet arguments would cross a call
// between code built for two vector widths.)
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) void add_position(packet<2>& sums, packet<2>& weights,
                                                                      packet<2> pn_all, packet<2> next,
                                                                      packet_bits<2> no_sign_of_last) {
  sums = sums + pn_all * of_bits<2>(bits_of<2>(weights) & no_sign_of_last);
  weights = weights + next;
}

// Entry i of a packet of rho_c's sums kept as (imaginary part, real part).
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) complex entry(packet<2> x, int i) {
  return complex{x[2 * i + 1], x[2 * i]};
}

// (|v0|^2, |v2|^2, |v1|^2, |v3|^2), each re re + im im.
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) packet<2> squares(packet<2> a01, packet<2> a23) {
  return pair_sums(a01 * a01, a23 * a23);
}

// The same row as row_pass_narrow with 256-bit vectors in one pass, four
// nodes at a time, lane by lane the same operations in the same order as
// the plain pass: each sum goes node by node in increasing j. An empty node
// adds to every sum but the entropy's a zero (its terms are all +0 or -0),
// which leaves the sum as it is (a sum that starts at +0 never becomes -0),
// so only the entropy looks for it. The four nodes' P come from their |v_a|^2
// by a transpose, one vector addition per term; the position sums go as one
// vector (px, my, ij, dist) = pn (1, jd, id jd, |id - jd|), the last
// counted up a node at a time (whole numbers, exact); the logarithms of the
// joint entropy of four nodes that are all positive normal numbers go in a
// vector.
template <bool keep_P, bool sum_py>
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) row_sums row_pass_wide_body(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  row_sums r;
  const double id = p - g.N;
  const double jd0 = g.lo2 - g.N;
  packet<2> sums = splat<2>(0.0);  // position_sums' px, my, ij and dist side by side
  // (1, jd, id jd, id - jd), and its step from one node to the next.
  packet<2> weights{1.0, jd0, id * jd0, id - jd0};
  const packet<2> next{0.0, 1.0, id, -1.0};
  const packet_bits<2> no_sign_of_last{~0ULL, ~0ULL, ~0ULL, 0x7fffffffffffffffULL};
  double hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  // Where P is not kept the row's P goes to a row of this thread's own, read
  // once more below.
  thread_local std::vector<double> own_row;
  double* P = g.P_row;
  if constexpr (!keep_P) {
    if (own_row.size() < static_cast<std::size_t>(g.n1)) own_row.resize(static_cast<std::size_t>(g.n1));
    P = own_row.data();
  }
  double* const py = g.py;
  double* const P_av = g.P_av + row;
  wide_rho rho;
  const packet<2> lowest = splat<2>(DBL_MIN), highest = splat<2>(DBL_MAX);

  int q = g.lo2;
  for (; q + 3 <= g.hi2; q += 4) {
    const complex* const v = amp + static_cast<std::size_t>(q) * 4;
    const packet<2> a0 = load<2>(v), b0 = load<2>(v + 2), a1 = load<2>(v + 4), b1 = load<2>(v + 6);
    const packet<2> a2 = load<2>(v + 8), b2 = load<2>(v + 10), a3 = load<2>(v + 12), b3 = load<2>(v + 14);
    const packet<2> sq0 = squares(a0, b0), sq1 = squares(a1, b1), sq2 = squares(a2, b2),
                    sq3 = squares(a3, b3);
    // ((|v0|^2 + |v1|^2) + |v2|^2) + |v3|^2 of the four nodes.
    const packet<2> u01 = shuffle<0, 4, 2, 6>(sq0, sq1), w01 = shuffle<1, 5, 3, 7>(sq0, sq1);
    const packet<2> u23 = shuffle<0, 4, 2, 6>(sq2, sq3), w23 = shuffle<1, 5, 3, 7>(sq2, sq3);
    const packet<2> pn = ((shuffle<0, 1, 4, 5>(u01, u23) + shuffle<2, 3, 6, 7>(u01, u23)) +
                          shuffle<0, 1, 4, 5>(w01, w23)) +
                         shuffle<2, 3, 6, 7>(w01, w23);
    std::memcpy(P + q, &pn, sizeof pn);
    if constexpr (sum_py) {
      const packet<2> s = load<2>(py + q) + pn;
      std::memcpy(py + q, &s, sizeof s);
    }
    const packet<2> av = load<2>(P_av + q) + pn;
    std::memcpy(P_av + q, &av, sizeof av);
    add_rho(rho, v, a0, b0, sq0);
    add_rho(rho, v + 4, a1, b1, sq1);
    add_rho(rho, v + 8, a2, b2, sq2);
    add_rho(rho, v + 12, a3, b3, sq3);
    const packet<2> pn01 = shuffle<0, 1, 0, 1>(pn), pn23 = shuffle<2, 3, 2, 3>(pn);
    add_position(sums, weights, shuffle<0, 0, 2, 2>(pn01), next, no_sign_of_last);
    add_position(sums, weights, shuffle<1, 1, 3, 3>(pn01), next, no_sign_of_last);
    add_position(sums, weights, shuffle<0, 0, 2, 2>(pn23), next, no_sign_of_last);
    add_position(sums, weights, shuffle<1, 1, 3, 3>(pn23), next, no_sign_of_last);
  }
  for (; q <= g.hi2; ++q) {
    const complex* const v = amp + static_cast<std::size_t>(q) * 4;
    const packet<2> a01 = load<2>(v), a23 = load<2>(v + 2);
    const packet<2> sq = squares(a01, a23);
    const double pn = ((sq[0] + sq[2]) + sq[1]) + sq[3];
    P[q] = pn;
    if constexpr (sum_py) py[q] += pn;
    P_av[q] += pn;
    add_rho(rho, v, a01, a23, sq);
    add_position(sums, weights, splat<2>(pn), next, no_sign_of_last);
  }
  // The joint Shannon entropy over the row's P just written (still in the
  // nearest cache), in the same increasing j; four nodes that are all
  // positive normal numbers take the vector's logarithms in turn.
  for (q = g.lo2; q + 3 <= g.hi2; q += 4) {
    const packet<2> x = load<2>(P + q);
    packet<2> lg;
    log_of_normal<packet<2>, packet_bits<2>>(x, lg);
    const packet<2> t = x * lg / ln2;
    if (all_lanes((x >= lowest) & (x <= highest))) {
      hxy -= t[0];
      hxy -= t[1];
      hxy -= t[2];
      hxy -= t[3];
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      const double pn = x[k];
      if (pn == 0.0) continue;
      hxy -= is_positive_normal(pn) ? t[k] : pn * probability_log(pn) / ln2;
    }
  }
  for (; q <= g.hi2; ++q) {
    const double pn = P[q];
    if (pn != 0.0) hxy -= pn * probability_log(pn) / ln2;
  }
  position_sums{sums[0], sums[1], sums[2], sums[3]}.put(r, hxy);
  // Entries by upper_index: (0,0) 0, (0,1) 1, (0,2) 2, (0,3) 3, (1,1) 4,
  // (1,2) 5, (1,3) 6, (2,2) 7, (2,3) 8, (3,3) 9.
  r.rho[1] = entry(rho.e01, 0);
  r.rho[2] = entry(rho.e02, 0);
  r.rho[5] = entry(rho.e02, 1);
  r.rho[3] = entry(rho.e03, 0);
  r.rho[6] = entry(rho.e03, 1);
  r.rho[8] = entry(rho.e23, 0);
  r.rho[0] = complex{rho.diag[0], 0.0};
  r.rho[7] = complex{rho.diag[1], 0.0};
  r.rho[4] = complex{rho.diag[2], 0.0};
  r.rho[9] = complex{rho.diag[3], 0.0};
  return r;
}
// The row compiled for AVX: its packets never leave the body inlined here.
__attribute__((target("avx"))) row_sums row_pass_wide(const row_pass_args& g, int p, bool keep_P,
                                                      bool sum_py) {
  if (keep_P) return sum_py ? row_pass_wide_body<true, true>(g, p) : row_pass_wide_body<true, false>(g, p);
  return sum_py ? row_pass_wide_body<false, true>(g, p) : row_pass_wide_body<false, false>(g, p);
}

#ifdef DUOWALK_VECTORS_512
// The same row with 512-bit vectors, eight nodes at a time, lane by lane the
// same operations in the same order as the plain pass (and so as the
// 256-bit one): each sum goes node by node in increasing j.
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
//    from V; (1,3) and (2,3) as the 256-bit pass makes them; the diagonal
//    the |v_a|^2 above (their imaginary parts stay +0, as shown there).
//  - The joint entropy's logarithms of the eight nodes in one vector, where
//    all are positive normal numbers; their terms subtracted in turn.
//  - The position sums: the eight nodes' pn (1, jd, id jd, |id - jd|) in
//    four vectors, transposed into one (px, my, ij, dist) of each node, added
//    in turn (the weights are whole numbers: exact however they are made).
// An empty node adds a zero to every sum but the entropy's, which leaves the
// sum as it is (see above); the entropy skips it.

// Entry i of a packet of rho_c's sums kept as (imaginary part, real part).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 complex entry_512(packet<4> x, int i) {
  return complex{x[2 * i + 1], x[2 * i]};
}
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 complex entry_512(packet<2> x, int i) {
  return complex{x[2 * i + 1], x[2 * i]};
}

// (0,1), (0,2), (0,3), (1,2) of one node V, each (imaginary part, real part).
// V's lanes in the order of `index` (one instruction).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> permute(packet<4> V, __m512i index) {
  return __builtin_ia32_permvardf512_mask(V, reinterpret_cast<__v8di>(index), V, static_cast<__mmask8>(0xff));
}

DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> first_entries(packet<4> V) {
  // Each operand one permutation of V's lanes.
  const packet_bits<4> sign_of_real{1ULL << 63, 0, 1ULL << 63, 0, 1ULL << 63, 0, 1ULL << 63, 0};
  const packet<4> Vn = of_bits<4>(bits_of<4>(V) ^ sign_of_real);  // (-re, im) of each v_a
  const packet<4> x_swapped = permute(V, _mm512_setr_epi64(1, 0, 1, 0, 1, 0, 3, 2));
  const packet<4> y_re = permute(V, _mm512_setr_epi64(2, 2, 4, 4, 6, 6, 4, 4));
  const packet<4> x_negated = permute(Vn, _mm512_setr_epi64(0, 1, 0, 1, 0, 1, 2, 3));
  const packet<4> y_im = permute(V, _mm512_setr_epi64(3, 3, 5, 5, 7, 7, 5, 5));
  return x_swapped * y_re + x_negated * y_im;
}

// Whether all eight lanes of x are positive normal numbers.
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 bool all_positive_normal(packet<4> x) {
  const __mmask8 m = _mm512_cmp_pd_mask(x, _mm512_set1_pd(DBL_MIN), _CMP_GE_OQ) &
                     _mm512_cmp_pd_mask(x, _mm512_set1_pd(DBL_MAX), _CMP_LE_OQ);
  return m == 0xff;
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
      const packet<4> s0 = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(A, C), s1 = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(A, C);
      const packet<4> s2 = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(B, D), s3 = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(B, D);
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
  if (keep_P) return sum_py ? row_pass_512_body<true, true>(g, p) : row_pass_512_body<true, false>(g, p);
  return sum_py ? row_pass_512_body<false, true>(g, p) : row_pass_512_body<false, false>(g, p);
}
#endif  // DUOWALK_VECTORS_512
#endif

}  // namespace

// The spectral observables that the switches ask for, after rho_c is built:
// the coin's at once, the rest through the walk's pipeline (or one made for
// this instant alone).
void spectral_observables(simulation& ctx, int t) {
  ctx.series.H_c[t] = entropy(ctx.dens.rho_c);
  ctx.series.S_c[t] = von_neumann_entropy(ctx.options.spectra, ctx.dens.rho_c);
  if (!spectra_read_the_state(ctx.desc)) return;
  if (ctx.pipeline != nullptr) {
    ctx.pipeline->submit(t, ctx.s1);
    return;
  }
  spectra_pipeline now(ctx, 0, 1);
  now.submit(t, ctx.s1);
}

instant_rows begin_instant(simulation& ctx, const state& s, const reach_box& reach) {
  instant_rows in;
  in.amp = s.amp.data();
  in.P = ctx.dist.P.data();
  // Only the reach of the state holds anything to add; P is rewritten over
  // the box it was written in before as well, so none of it goes stale.
  in.box = reach_hull(reach, ctx.dist.P_reach);
  ctx.dist.P_reach = in.box;
  in.rows.resize(static_cast<std::size_t>(std::max(0, in.box.hi1 - in.box.lo1 + 1)));
  if (empty_reach(in.box)) return in;
  const int blocks = in.box.hi1 / marginal_block_rows - in.box.lo1 / marginal_block_rows + 1;
  in.rows_left = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(blocks));
  for (int k = 0; k < blocks; ++k)
    in.rows_left[k].store(block_last_row(in.box, k) - block_first_row(in.box, k) + 1,
                          std::memory_order_relaxed);
  in.block_py.resize(static_cast<std::size_t>(blocks) * (in.box.hi2 - in.box.lo2 + 1));
  return in;
}

namespace {

// Block k's first kept row.
int first_kept_of(const instant_rows& in, int k) {
  return in.first_kept.empty() ? block_first_row(in.box, k) : in.first_kept[static_cast<std::size_t>(k)];
}

// Where row p's P goes (indexed by the column), in block k; null for a row
// of a sweep's instant whose P is not kept.
double* P_row_of(const instant_rows& in, int n1, int p, int k) {
  if (in.P != nullptr) return in.P + static_cast<std::size_t>(p) * n1;
  const int from = first_kept_of(in, k);
  if (p < from || in.block_rows.empty()) return nullptr;
  return in.block_rows[static_cast<std::size_t>(k)] + static_cast<std::size_t>(p - from) * n1;
}

// The kept rows of block k added to its column sums, in increasing i.
void add_kept_rows(const simulation& ctx, instant_rows& in, int k) {
  const reach_box& b = in.box;
  const int w2 = b.hi2 - b.lo2 + 1;
  double* const sums = in.block_py.data() + static_cast<std::size_t>(k) * w2;
  for (int p = first_kept_of(in, k); p <= block_last_row(b, k); ++p) {
    const double* P_row = P_row_of(in, ctx.lat.Nodes1D, p, k) + b.lo2;
    for (int q = 0; q < w2; ++q) sums[q] += P_row[q];
  }
}

}  // namespace

void observe_row(simulation& ctx, instant_rows& in, int p) {
  const int n1 = ctx.lat.Nodes1D;
  const int k = p / marginal_block_rows - in.box.lo1 / marginal_block_rows;
  const int from = first_kept_of(in, k);
  const bool in_order = p < from;
  double* const P_row = P_row_of(in, n1, p, k);
  const bool keep_P = P_row != nullptr;
  const int w2 = in.box.hi2 - in.box.lo2 + 1;
  double* const py =
      in_order ? in.block_py.data() + static_cast<std::size_t>(k) * w2 - in.box.lo2 : nullptr;
  const row_pass_args g{in.amp, P_row, py, ctx.dist.P_av.data(), n1, ctx.lat.N, in.box.lo2, in.box.hi2};
  row_sums& r = in.rows[static_cast<std::size_t>(p - in.box.lo1)];
#ifdef DUOWALK_ROW_PASS_WIDE
#ifdef DUOWALK_VECTORS_512
  if (vectors_512_in_use())
    r = row_pass_512(g, p, keep_P, in_order);
  else
#endif
  if (wide_vectors_in_use())
    r = row_pass_wide(g, p, keep_P, in_order);
  else
#endif
  if (keep_P)
    r = in_order ? row_pass_narrow<true, true>(g, p) : row_pass_narrow<true, false>(g, p);
  else
    r = in_order ? row_pass_narrow<false, true>(g, p) : row_pass_narrow<false, false>(g, p);
  // A kept row, or the last row before them: the last of these to come adds
  // the kept rows (every P row of them is written, the others' writes seen
  // through the count).
  const bool counted = !in_order || (p == from - 1 && from <= block_last_row(in.box, k));
  if (counted && in.rows_left[k].fetch_sub(1, std::memory_order_acq_rel) == 1) add_kept_rows(ctx, in, k);
}

instant_totals totals_of_instant(const simulation& ctx, const instant_rows& in) {
  const int N = ctx.lat.N;
  const double ln2 = std::log(2.0);
  const reach_box& b = in.box;
  instant_totals s;
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const row_sums& r = in.rows[static_cast<std::size_t>(p - b.lo1)];
    s.mx += (p - N) * r.px;
    s.my += r.my;
    s.ij += r.ij;
    s.dist += r.dist;
    s.hxy += r.hxy;
    if (r.px != 0) s.hx -= r.px * std::log(r.px) / ln2;
    for (int e = 0; e < 10; ++e) s.rho[e] = c_sum(s.rho[e], r.rho[e]);
  }
  // Walker 2's marginal: the blocks' column sums in order.
  const int w2 = std::max(0, b.hi2 - b.lo2 + 1);
  std::vector<double> py(static_cast<std::size_t>(w2), 0.0);
  for (std::size_t k = 0; k < in.block_py.size() / std::max(1, w2); ++k)
    for (int q = 0; q < w2; ++q) py[static_cast<std::size_t>(q)] += in.block_py[k * w2 + q];
  for (const double v : py)
    if (v != 0) s.hy -= v * std::log(v) / ln2;
  return s;
}

void finish_instant(simulation& ctx, const instant_totals& s, int t) {
  ctx.t_counter = t;
  ctx.series.mean_x[t] = s.mx;
  ctx.series.mean_y[t] = s.my;
  ctx.series.xy_cov[t] += s.ij - s.mx * s.my;
  ctx.series.mean_dist[t] += s.dist;
  ctx.series.H_x[t] += s.hx;
  ctx.series.H_y[t] += s.hy;
  ctx.series.H_xy[t] += s.hxy;
  mutual_info_Shannon(ctx.series, ctx.t_counter);
  for (int a = 0; a < 4; ++a)
    for (int c = a; c < 4; ++c) {
      const complex z = s.rho[upper_index(a, c)];
      at(ctx.dens.rho_c, a, c) = z;
      if (c != a) at(ctx.dens.rho_c, c, a) = c_conj(z);  // rho_c is Hermitian term by term
    }
  spectral_observables(ctx, t);
}

void finish_instant(simulation& ctx, instant_rows& in, int t) {
  finish_instant(ctx, totals_of_instant(ctx, in), t);
}

void record_observables(simulation& ctx, int t) {
  instant_rows in = begin_instant(ctx, ctx.s1, reach_of(ctx.s1, ctx.lat.Nodes1D));
  const reach_box& b = in.box;
  const int rows = std::max(0, b.hi1 - b.lo1 + 1);
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * std::max(0, b.hi2 - b.lo2 + 1);
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
  for (int p = b.lo1; p <= b.hi1; ++p) observe_row(ctx, in, p);
  finish_instant(ctx, in, t);
}

}  // namespace duowalk
