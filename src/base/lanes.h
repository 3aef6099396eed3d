// Complex numbers in vector registers for the reflector kernels: W = 1
// complex per 128-bit vector (SSE2, NEON: every processor has it) or W = 2
// per 256-bit vector (AVX), real part first. Every lane is rounded exactly
// as the scalar operation would be, so the width changes the speed and not
// the bits. Complex products are written as x * (a, a) + swap(x) * (-b, b)
// and the like, with each lane's two products and one sum those of the
// scalar formula, since a - b and a + (-b) round alike.
//
// Written with the GCC / Clang vector extensions. The helpers are always
// inlined: the 256-bit code is made only inside the functions compiled for
// AVX2 that call them.
#pragma once

#include <cstring>

#include "base/complex.h"

#if defined(__x86_64__) || defined(__i386__)
#define DUOWALK_REFLECTOR_AVX2 1
#endif

namespace duowalk::lanes {

template <int W>
struct vec_of;
template <>
struct vec_of<1> {
  typedef double type __attribute__((vector_size(16)));
};
template <>
struct vec_of<2> {
  typedef double type __attribute__((vector_size(32)));
};
#define DUOWALK_LANES_INLINE [[gnu::always_inline]] inline

template <int W>
using vec = typename vec_of<W>::type;

// W complexes from memory of any alignment.
template <int W>
DUOWALK_LANES_INLINE vec<W> load(const complex* p) {
  vec<W> r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
template <int W>
DUOWALK_LANES_INLINE void store(complex* p, vec<W> x) {
  std::memcpy(static_cast<void*>(p), &x, sizeof x);
}

// One complex from each of two places (two columns, or two rows of a
// row-major block) side by side, and back.
DUOWALK_LANES_INLINE vec<2> load_pair(const complex* p, const complex* q) {
  const vec<1> lo = load<1>(p), hi = load<1>(q);
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}
DUOWALK_LANES_INLINE void store_pair(complex* p, complex* q, vec<2> x) {
  store<1>(p, __builtin_shufflevector(x, x, 0, 1));
  store<1>(q, __builtin_shufflevector(x, x, 2, 3));
}

// (re, im) -> (im, re) in every complex.
DUOWALK_LANES_INLINE vec<1> swap_parts(vec<1> x) {
#if defined(__clang__)
  return __builtin_shufflevector(x, x, 1, 0);
#else
  typedef long long index2 __attribute__((vector_size(16)));
  return __builtin_shuffle(x, index2{1, 0});
#endif
}
DUOWALK_LANES_INLINE vec<2> swap_parts(vec<2> x) {
#if defined(__clang__)
  return __builtin_shufflevector(x, x, 1, 0, 3, 2);
#else
  typedef long long index4 __attribute__((vector_size(32)));
  return __builtin_shuffle(x, index4{1, 0, 3, 2});
#endif
}

// (a, a) in every complex.
template <int W>
DUOWALK_LANES_INLINE vec<W> splat(double a) {
  if constexpr (W == 1)
    return vec<1>{a, a};
  else
    return vec<W>{a, a, a, a};
}
// (a, a) in every complex from the double at p: on 256-bit lanes one load
// straight into all four (the compiler would build it from two halves).
template <int W>
DUOWALK_LANES_INLINE vec<W> broadcast(const double* p) {
#if defined(DUOWALK_REFLECTOR_AVX2)
  if constexpr (W == 2) {
    vec<2> r;
    asm("vbroadcastsd %1, %0" : "=x"(r) : "m"(*p));
    return r;
  }
#endif
  return splat<W>(*p);
}

// (x, y) in every complex.
template <int W>
DUOWALK_LANES_INLINE vec<W> both(double x, double y) {
  if constexpr (W == 1)
    return vec<1>{x, y};
  else
    return vec<W>{x, y, x, y};
}

// The real and imaginary parts of complex i of a vector.
template <class V>
DUOWALK_LANES_INLINE complex part(V x, int i) {
  return complex{x[2 * i], x[2 * i + 1]};
}

}  // namespace duowalk::lanes
