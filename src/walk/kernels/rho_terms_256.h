// rho_c's entries x conj(y) summed on 256-bit vectors, shared by the 256-
// and 512-bit statistics passes.
#pragma once

#include "base/packet.h"

namespace duowalk {

#ifdef DUOWALK_WIDE_VECTORS
// The sums of rho_c's entries over a row with 256-bit vectors, each pair of
// lanes one entry x conj(y) as (imaginary part, real part): x.im y.re -
// x.re y.im and x.re y.re + x.im y.im, the products and the one sum or
// difference of the plain pass's c_mult(x, c_conj(y)) (a - b and a + (-b)
// round alike). With X = (x | x') two amplitudes as they lie in memory and
// y.re and y.im each in all four lanes (loaded so), one vector subtraction
// and addition, lane by lane, gives both: minus_plus((X.im, X.re) y.re, X y.im).
// X = (v0 | v1) with y = v1, v2 and v3 gives (0, 1), (0, 2), (0, 3), (1, 2)
// and (1, 3), X = (v2 | v3) with y = v3 gives (2, 3); the lanes of (1, 1)
// and (3, 3) this makes go unused. The diagonal entries are the |v_a|^2
// that P is made of (re re + im im, the real part of v_a conj(v_a) to the
// bit); their imaginary parts, re (-im) + im re, are exactly +0 at every
// node, and so are their sums.
//
// x conj(y) of both amplitudes of x, x_swapped their parts swapped.
DUOWALK_PACKET_INLINE __attribute__((target("avx"))) packet<2>
conj_terms(packet<2> x, packet<2> x_swapped, const complex& y) {
  return minus_plus(x_swapped * broadcast<2>(&y.re), x * broadcast<2>(&y.im));
}
#endif

}  // namespace duowalk
