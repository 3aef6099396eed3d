// Complex numbers in vector registers: a packet<W> holds W complexes side by
// side, real part first, W = 1 in 128 bits (SSE2, NEON: every processor has
// them), W = 2 in 256 bits (AVX) or W = 4 in 512 bits (AVX-512). Kernels that keep real and
// imaginary parts apart use the same registers as 2W doubles.
//
// Every lane is rounded exactly as the scalar operation would be, so the
// width changes the speed and never the bits. Complex products are written
// as x (a, a) + swap_parts(x) (-b, b) and the like, each lane with the two
// products and the one sum of the scalar formula, since a - b and a + (-b)
// round alike. Products and sums stay apart: the files that use packets are
// compiled without contraction into fused multiply-adds.
//
// Written with the GCC / Clang vector extensions: +, -, *, / and the
// comparisons are their lane-by-lane operators (a double on one side is
// taken in every lane), and x[i] is double i of x. The helpers are always
// inlined. The 256-bit packets live only inside the functions compiled for
// AVX or AVX2 (target attribute, chosen at run time: base/vector_width.h):
// the kernel bodies that hold them are always inlined into such a function,
// which itself takes and returns no packet. The 512-bit packets likewise,
// inside functions compiled for AVX-512.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/complex.h"

#include "base/vector_isa.h"

#ifdef DUOWALK_VECTORS_512
#include <immintrin.h>
#endif

#define DUOWALK_PACKET_INLINE [[gnu::always_inline]] inline

namespace duowalk {

template <int W>
struct packet_of;
template <>
struct packet_of<1> {
  typedef double type __attribute__((vector_size(16)));
  typedef std::uint64_t bits __attribute__((vector_size(16)));
};
template <>
struct packet_of<2> {
  typedef double type __attribute__((vector_size(32)));
  typedef std::uint64_t bits __attribute__((vector_size(32)));
};
template <>
struct packet_of<4> {
  typedef double type __attribute__((vector_size(64)));
  typedef std::uint64_t bits __attribute__((vector_size(64)));
};

// W complexes.
template <int W>
using packet = typename packet_of<W>::type;
// The bits of the 2W doubles of a packet<W>, as unsigned integers.
template <int W>
using packet_bits = typename packet_of<W>::bits;

// W complexes (2W doubles) from memory of any alignment, and back.
template <int W>
DUOWALK_PACKET_INLINE packet<W> load(const complex* p) {
  packet<W> r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
template <int W>
DUOWALK_PACKET_INLINE packet<W> load(const double* p) {
  packet<W> r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
template <int W>
DUOWALK_PACKET_INLINE void store(complex* p, packet<W> x) {
  std::memcpy(static_cast<void*>(p), &x, sizeof x);
}

// Lanes I... of a, or of a and b one after the other (b's first lane is 2W).
template <int... I, class P>
DUOWALK_PACKET_INLINE P shuffle(P a) {
  return __builtin_shufflevector(a, a, I...);
}
template <int... I, class P>
DUOWALK_PACKET_INLINE P shuffle(P a, P b) {
  return __builtin_shufflevector(a, b, I...);
}

// The two complexes of a 256-bit packet apart, and put together.
DUOWALK_PACKET_INLINE packet<1> low_half(packet<2> x) {
  return __builtin_shufflevector(x, x, 0, 1);
}
DUOWALK_PACKET_INLINE packet<1> high_half(packet<2> x) {
  return __builtin_shufflevector(x, x, 2, 3);
}
DUOWALK_PACKET_INLINE packet<2> join(packet<1> lo, packet<1> hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}
// (x | x): one complex in both halves.
DUOWALK_PACKET_INLINE packet<2> both_halves(packet<1> x) {
  return __builtin_shufflevector(x, x, 0, 1, 0, 1);
}

#ifdef DUOWALK_VECTORS_512
// The two halves of a 512-bit packet, and two 256-bit packets as one.
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<2> lower(packet<4> x) {
  return __builtin_shufflevector(x, x, 0, 1, 2, 3);
}
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<2> upper(packet<4> x) {
  return __builtin_shufflevector(x, x, 4, 5, 6, 7);
}
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> join(packet<2> lo, packet<2> hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
// The four doubles at p in both halves, and the complex at p in all four
// places: each one load straight into every lane (no shuffle).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> both_halves_of(const double* p) {
  packet<4> r;
  asm("vbroadcastf64x4 %1, %0" : "=v"(r) : "m"(*reinterpret_cast<const double(*)[4]>(p)));
  return r;
}
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> in_every_place(const complex* p) {
  packet<4> r;
  asm("vbroadcastf64x2 %1, %0" : "=v"(r) : "m"(*p));
  return r;
}
#endif

// One complex from each of two places (two columns, or two rows of a
// row-major block) side by side, and back.
DUOWALK_PACKET_INLINE packet<2> load_pair(const complex* p, const complex* q) {
  return join(load<1>(p), load<1>(q));
}
DUOWALK_PACKET_INLINE void store_pair(complex* p, complex* q, packet<2> x) {
  store<1>(p, low_half(x));
  store<1>(q, high_half(x));
}

// (a0 | a1), (b0 | b1) -> (a0 | b0), (a1 | b1): a 2 x 2 block of complexes
// transposed.
DUOWALK_PACKET_INLINE void transpose(packet<2>& a, packet<2>& b) {
  const packet<2> lo = __builtin_shufflevector(a, b, 0, 1, 4, 5);
  const packet<2> hi = __builtin_shufflevector(a, b, 2, 3, 6, 7);
  a = lo;
  b = hi;
}

// (re, im) -> (im, re) in every complex.
DUOWALK_PACKET_INLINE packet<1> swap_parts(packet<1> x) { return shuffle<1, 0>(x); }
DUOWALK_PACKET_INLINE packet<2> swap_parts(packet<2> x) { return shuffle<1, 0, 3, 2>(x); }
#ifdef DUOWALK_VECTORS_512
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> swap_parts(packet<4> x) {
  return shuffle<1, 0, 3, 2, 5, 4, 7, 6>(x);
}
#endif
// (re, re) and (im, im) in every complex.
DUOWALK_PACKET_INLINE packet<2> real_parts(packet<2> x) { return shuffle<0, 0, 2, 2>(x); }
DUOWALK_PACKET_INLINE packet<2> imaginary_parts(packet<2> x) { return shuffle<1, 1, 3, 3>(x); }

// (a0 + a1, b0 + b1 | a2 + a3, b2 + b3): the sums of the two doubles of each
// complex of a and b, interleaved.
DUOWALK_PACKET_INLINE packet<2> pair_sums(packet<2> a, packet<2> b) {
  return __builtin_shufflevector(a, b, 0, 4, 2, 6) + __builtin_shufflevector(a, b, 1, 5, 3, 7);
}

// (a, a) in every complex.
template <int W>
DUOWALK_PACKET_INLINE packet<W> splat(double a) {
  if constexpr (W == 1)
    return packet<1>{a, a};
  else if constexpr (W == 2)
    return packet<W>{a, a, a, a};
  else
    return packet<W>{a, a, a, a, a, a, a, a};
}
// (a, a) in every complex from the double at p: on 256-bit lanes one load
// straight into all four (the compiler would build it from two halves).
template <int W>
DUOWALK_PACKET_INLINE packet<W> broadcast(const double* p) {
#if defined(DUOWALK_WIDE_VECTORS)
  if constexpr (W == 2) {
    packet<2> r;
    asm("vbroadcastsd %1, %0" : "=x"(r) : "m"(*p));
    return r;
  }
#endif
  return splat<W>(*p);
}

// The complex at p in every complex: on 256-bit lanes one load straight into
// both halves.
template <int W>
DUOWALK_PACKET_INLINE packet<W> broadcast(const complex* p) {
  if constexpr (W == 1) {
    return load<1>(p);
  } else {
#if defined(DUOWALK_WIDE_VECTORS)
    packet<2> r;
    asm("vbroadcastf128 %1, %0" : "=x"(r) : "m"(*p));
    return r;
#else
    return both_halves(load<1>(p));
#endif
  }
}

// (x, y) in every complex.
template <int W>
DUOWALK_PACKET_INLINE packet<W> both(double x, double y) {
  if constexpr (W == 1)
    return packet<1>{x, y};
  else
    return packet<W>{x, y, x, y};
}

// Complex i of a packet.
template <class P>
DUOWALK_PACKET_INLINE complex part(P x, int i) {
  return complex{x[2 * i], x[2 * i + 1]};
}

// The bits of a packet, and a packet of given bits.
template <int W>
DUOWALK_PACKET_INLINE packet_bits<W> bits_of(packet<W> x) {
  return reinterpret_cast<packet_bits<W>>(x);
}
template <int W>
DUOWALK_PACKET_INLINE packet<W> of_bits(packet_bits<W> b) {
  return reinterpret_cast<packet<W>>(b);
}

// Whether every lane of a comparison of 256-bit (or 512-bit) packets holds.
template <class M>
DUOWALK_PACKET_INLINE bool all_lanes(M m) {
  static_assert(sizeof(M) == 32 || sizeof(M) == 64);
  if constexpr (sizeof(M) == 64) {
    const auto half =
        __builtin_shufflevector(m, m, 0, 1, 2, 3) & __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return all_lanes(half);
  } else {
    const auto half = __builtin_shufflevector(m, m, 0, 1) & __builtin_shufflevector(m, m, 2, 3);
    return (half[0] & half[1]) != 0;
  }
}

#ifdef DUOWALK_WIDE_VECTORS
// (a0 - b0, a1 + b1, a2 - b2, a3 + b3): a difference in the even lanes and a
// sum in the odd ones, in one instruction.
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) packet<2> minus_plus(packet<2> a,
                                                                          packet<2> b) {
  return __builtin_ia32_addsubpd256(a, b);
}
#endif

// Whether every lane of x lies in [lo, hi], lane by lane (a NaN lies
// nowhere).
template <class P>
DUOWALK_PACKET_INLINE bool all_between(P x, P lo, P hi) {
  return all_lanes((x >= lo) & (x <= hi));
}

#ifdef DUOWALK_VECTORS_512
// Whether every lane of x lies in [lo, hi] on 512 bits: two comparisons
// into masks, with the bounds broadcast into them.
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 bool all_between(packet<4> x, double lo, double hi) {
  const __mmask8 m = _mm512_cmp_pd_mask(x, _mm512_set1_pd(lo), _CMP_GE_OQ) &
                     _mm512_cmp_pd_mask(x, _mm512_set1_pd(hi), _CMP_LE_OQ);
  return m == 0xff;
}
// Whether no lane of x has a bit of `mask` set: one test into a mask.
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 bool no_bits_of(packet<4> x, packet_bits<4> mask) {
  return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(x), reinterpret_cast<__m512i>(mask)) == 0;
}
// Lane i of b where bit i of Mask is set, else lane i of a (one blend).
template <unsigned Mask>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> blend(packet<4> a, packet<4> b) {
  return reinterpret_cast<packet<4>>(
      _mm512_mask_blend_pd(Mask, reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b)));
}
// Lanes I... of x, in any order and with repeats: one permutation by a vector
// of indices, whatever the pattern (a shuffle may be made of several).
template <long long... I>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> permute(packet<4> x) {
  static_assert(sizeof...(I) == 8);
  constexpr long long i[8] = {I...};
  const __m512i index = _mm512_setr_epi64(i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7]);
  return __builtin_ia32_permvardf512_mask(x, reinterpret_cast<__v8di>(index), x,
                                          static_cast<__mmask8>(0xff));
}
#endif

}  // namespace duowalk
