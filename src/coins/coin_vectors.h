// The per-position coins of one step laid out for the node loops: each
// element of a 2 x 2 coin as a pair of doubles that multiplies an amplitude
// (re, im) in one vector operation. A node's joint coin then takes 32 vector
// products with complex coins, in the same order of operations as
// joint_coin_node, hence the same numbers to the bit (a - b is a + (-b), and
// (-m) x is -(m x), exactly); and 16 with real coins (Hadamard, Grover, flip,
// identity, three-angle coins without phases), which skip the products with
// their zero imaginary parts: m0 x0 + m1 x1 on each part of the amplitude.
#pragma once

#include "base/matrix.h"
#include "base/packet.h"

namespace duowalk {

// A real coin (column-major elements 0..3), each element as (m, m).
struct real_coin_pairs {
  packet<1> m[4];
};
inline real_coin_pairs real_pairs(const matrix& M) {
  real_coin_pairs c;
  for (int e = 0; e < 4; ++e) c.m[e] = splat<1>(M.data()[e].re);
  return c;
}

// A complex coin, each element m as (m.re, m.re) and (-m.im, m.im).
struct complex_coin_pairs {
  packet<1> re[4];
  packet<1> im[4];
};
inline complex_coin_pairs complex_pairs(const matrix& M) {
  complex_coin_pairs c;
  for (int e = 0; e < 4; ++e) {
    c.re[e] = splat<1>(M.data()[e].re);
    c.im[e] = both<1>(-M.data()[e].im, M.data()[e].im);
  }
  return c;
}

// m0 x0 + m1 x1 for real elements, on both parts of the amplitudes.
inline packet<1> real_pair(packet<1> m0, packet<1> m1, packet<1> x0, packet<1> x1) {
  return m0 * x0 + m1 * x1;
}

// m0 x0 + m1 x1 for complex elements e0, e1 of c: row_times_pair.
inline packet<1> complex_pair(const complex_coin_pairs& c, int e0, int e1, packet<1> x0,
                              packet<1> x1) {
  return c.re[e0] * x0 + c.im[e0] * swap_parts(x0) + c.re[e1] * x1 + c.im[e1] * swap_parts(x1);
}

// u = (A (x) B) v for one node: walker 2's coin on the pairs (2a, 2a + 1),
// then walker 1's on the pairs (b, 2 + b).
inline void joint_coin_pairs(const real_coin_pairs& A, const real_coin_pairs& B, const complex* v,
                             packet<1> u[4]) {
  const packet<1> v0 = load<1>(v), v1 = load<1>(v + 1), v2 = load<1>(v + 2), v3 = load<1>(v + 3);
  const packet<1> w0 = real_pair(B.m[0], B.m[2], v0, v1);
  const packet<1> w1 = real_pair(B.m[1], B.m[3], v0, v1);
  const packet<1> w2 = real_pair(B.m[0], B.m[2], v2, v3);
  const packet<1> w3 = real_pair(B.m[1], B.m[3], v2, v3);
  u[0] = real_pair(A.m[0], A.m[2], w0, w2);
  u[1] = real_pair(A.m[0], A.m[2], w1, w3);
  u[2] = real_pair(A.m[1], A.m[3], w0, w2);
  u[3] = real_pair(A.m[1], A.m[3], w1, w3);
}
inline void joint_coin_pairs(const complex_coin_pairs& A, const complex_coin_pairs& B,
                             const complex* v, packet<1> u[4]) {
  const packet<1> v0 = load<1>(v), v1 = load<1>(v + 1), v2 = load<1>(v + 2), v3 = load<1>(v + 3);
  const packet<1> w0 = complex_pair(B, 0, 2, v0, v1);
  const packet<1> w1 = complex_pair(B, 1, 3, v0, v1);
  const packet<1> w2 = complex_pair(B, 0, 2, v2, v3);
  const packet<1> w3 = complex_pair(B, 1, 3, v2, v3);
  u[0] = complex_pair(A, 0, 2, w0, w2);
  u[1] = complex_pair(A, 0, 2, w1, w3);
  u[2] = complex_pair(A, 1, 3, w0, w2);
  u[3] = complex_pair(A, 1, 3, w1, w3);
}

// True when the four amplitudes v[0..3] of a node are all zero (+0 or -0),
// as outside the light cone and on the sites of the wrong parity.
inline bool empty_node(const complex* v) {
  packet_bits<1> x = bits_of<1>(load<1>(v)) | bits_of<1>(load<1>(v + 1)) |
                     bits_of<1>(load<1>(v + 2)) | bits_of<1>(load<1>(v + 3));
  x = x << 1;  // the sign bits go: -0 is zero too
  return (x[0] | x[1]) == 0;
}

// Two amplitudes side by side, for processors with 256-bit vectors. A node's
// joint coin then takes 8 vector products with real coins and 16 with complex
// ones, lane by lane in the order of operations of the 128-bit kernels above.
// Walker 1's coin A is laid out with each element in all four lanes
// (a_e | a_e); walker 2's coin B as x = (b_0 | b_1), y = (b_2 | b_3). They
// are held as plain doubles and loaded by the kernels that use them.
struct real_coin_quads_A {
  double m[4][4];
};
struct real_coin_quads_B {
  double x[4], y[4];
};
struct complex_coin_quads_A {
  double re[4][4], im[4][4];  // (m.re ...) and (-m.im, m.im, -m.im, m.im)
};
struct complex_coin_quads_B {
  double x_re[4], x_im[4], y_re[4], y_im[4];
};

// Walker 2's real coin for the 512-bit kernel, which pairs each amplitude
// with its partner of walker 2's other coin state: w0 = b0 v0 + b2 v1 and
// w1 = b1 v0 + b3 v1 (and w2, w3 alike from v2, v3) come lane by lane from
// (v0 | v1 | v2 | v3) times x = (b0 | b3 | b0 | b3) plus (v1 | v0 | v3 | v2)
// times y = (b2 | b1 | b2 | b1): the same two products in each lane, and a
// sum of two is the same in either order. Held as (b0, b0, b3, b3) and
// (b2, b2, b1, b1), loaded into both halves.
struct real_coin_crossed_B {
  double x[4], y[4];
};

inline real_coin_quads_A real_quads_A(const matrix& M) {
  real_coin_quads_A c;
  for (int e = 0; e < 4; ++e)
    for (int l = 0; l < 4; ++l) c.m[e][l] = M.data()[e].re;
  return c;
}
inline real_coin_quads_B real_quads_B(const matrix& M) {
  const complex* b = M.data();
  return {{b[0].re, b[0].re, b[1].re, b[1].re}, {b[2].re, b[2].re, b[3].re, b[3].re}};
}
inline real_coin_crossed_B real_crossed_B(const matrix& M) {
  const complex* b = M.data();
  return {{b[0].re, b[0].re, b[3].re, b[3].re}, {b[2].re, b[2].re, b[1].re, b[1].re}};
}
inline complex_coin_quads_A complex_quads_A(const matrix& M) {
  complex_coin_quads_A c;
  for (int e = 0; e < 4; ++e) {
    const complex m = M.data()[e];
    for (int l = 0; l < 4; ++l) {
      c.re[e][l] = m.re;
      c.im[e][l] = l % 2 == 0 ? -m.im : m.im;
    }
  }
  return c;
}
inline complex_coin_quads_B complex_quads_B(const matrix& M) {
  const complex* b = M.data();
  return {{b[0].re, b[0].re, b[1].re, b[1].re},
          {-b[0].im, b[0].im, -b[1].im, b[1].im},
          {b[2].re, b[2].re, b[3].re, b[3].re},
          {-b[2].im, b[2].im, -b[3].im, b[3].im}};
}

}  // namespace duowalk
