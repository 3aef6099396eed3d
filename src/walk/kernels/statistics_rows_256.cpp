// The statistics pass of one row with 256-bit vectors, four nodes at a
// time, lane by lane the plain pass's operations in its order.
#include <cfloat>
#include <cstring>
#include <vector>

#include "base/packet.h"
#include "observables/probability_log.h"
#include "walk/kernels/rho_terms_256.h"
#include "walk/kernels/statistics_rows.h"

namespace duowalk {

// The row passes on 256 and 512 bits are written with helpers of their own
// target, always inlined, as GCC takes them; clang takes such helpers, called
// with packets, for calls across vector widths, so its builds (the fuzzing
// harness) take the plain pass: the same numbers.
#if defined(DUOWALK_WIDE_VECTORS) && defined(DUOWALK_VECTORS_512)
namespace {

// rho_c's sums over a row (rho_terms_256.h).
struct wide_rho {
  packet<2> e01 = splat<2>(0.0), e02 = e01, e03 = e01, e23 = e01;  // (0,1) with (1,1), ...
  packet<2> diag = e01;  // (|v0|^2, |v2|^2, |v1|^2, |v3|^2)
};

// One node's terms of rho_c: a01 = (v0 | v1), a23 = (v2 | v3), sq the |v_a|^2.
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) void
add_rho(wide_rho& r, const complex* v, packet<2> a01, packet<2> a23, packet<2> sq) {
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
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) void
add_position(packet<2>& sums, packet<2>& weights, packet<2> pn_all, packet<2> next,
             packet_bits<2> no_sign_of_last) {
  sums = sums + pn_all * of_bits<2>(bits_of<2>(weights) & no_sign_of_last);
  weights = weights + next;
}

// Entry i of a packet of rho_c's sums kept as (imaginary part, real part).
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) complex entry(packet<2> x, int i) {
  return complex{x[2 * i + 1], x[2 * i]};
}

// (|v0|^2, |v2|^2, |v1|^2, |v3|^2), each re re + im im.
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) packet<2> squares(packet<2> a01,
                                                                       packet<2> a23) {
  return pair_sums(a01 * a01, a23 * a23);
}

// The row of the plain pass (statistics_rows_128.cpp) with 256-bit vectors
// in one pass, four nodes at a time, lane by lane the same operations in the
// same order as the plain pass: each sum goes node by node in increasing j. An empty node
// adds to every sum but the entropy's a zero (its terms are all +0 or -0),
// which leaves the sum as it is (a sum that starts at +0 never becomes -0),
// so only the entropy looks for it. The four nodes' P come from their |v_a|^2
// by a transpose, one vector addition per term; the position sums go as one
// vector (px, my, ij, dist) = pn (1, jd, id jd, |id - jd|), the last
// counted up a node at a time (whole numbers, exact); the logarithms of the
// joint entropy of four nodes that are all positive normal numbers go in a
// vector.
template <bool keep_P, bool sum_py>
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) row_sums
row_pass_wide_body(const row_pass_args& g, int p) {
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
    if (own_row.size() < static_cast<std::size_t>(g.n1))
      own_row.resize(static_cast<std::size_t>(g.n1));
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
    const packet<2> a2 = load<2>(v + 8), b2 = load<2>(v + 10), a3 = load<2>(v + 12),
                    b3 = load<2>(v + 14);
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
    if (all_between(x, lowest, highest)) {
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
  if (keep_P)
    return sum_py ? row_pass_wide_body<true, true>(g, p) : row_pass_wide_body<true, false>(g, p);
  return sum_py ? row_pass_wide_body<false, true>(g, p) : row_pass_wide_body<false, false>(g, p);
}

}  // namespace

statistics_row_kernels statistics_rows_256() { return {row_pass_wide}; }
#endif

}  // namespace duowalk
