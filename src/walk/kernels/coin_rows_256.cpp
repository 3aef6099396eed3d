// The coin and shift of one row with 256-bit vectors, two amplitudes each,
// lane by lane the operations of the 128-bit kernel in its order.
#include "walk/kernels/coin_rows.h"

namespace duowalk {

#ifdef DUOWALK_WIDE_VECTORS
namespace {

// One walker-1 row p of box b with 256-bit vectors: (w0 | w1) and (w2 | w3)
// from the node's amplitudes each in both halves, then (u0 | u1) and
// (u2 | u3).
template <bool Real, class A, class B, class Moves>
DUOWALK_PACKET_INLINE void coin_row_wide_body(const step_coins<A, B>& coins, const Moves& moves,
                                              int n1, int p, const reach_box& b, const complex* in,
                                              complex* res) {
  const A& a = coins.w1[p];
  const B* w2 = coins.w2.data();
  const auto to = moves.row(res, p);
  const complex* row = in + static_cast<std::size_t>(p) * n1 * 4;
  const int q0 = b.lo2, q1 = b.hi2;
  // Walker 1's coin at this row, in registers for the whole row.
  packet<2> a0{}, a1{}, a2{}, a3{}, a0i{}, a1i{}, a2i{}, a3i{};
  if constexpr (Real) {
    a0 = load<2>(a.m[0]), a1 = load<2>(a.m[1]), a2 = load<2>(a.m[2]), a3 = load<2>(a.m[3]);
  } else {
    a0 = load<2>(a.re[0]), a1 = load<2>(a.re[1]), a2 = load<2>(a.re[2]), a3 = load<2>(a.re[3]);
    a0i = load<2>(a.im[0]), a1i = load<2>(a.im[1]), a2i = load<2>(a.im[2]);
    a3i = load<2>(a.im[3]);
  }
  for (int q = q0; q <= q1; ++q) {
    const complex* v = row + static_cast<std::size_t>(q) * 4;
    __builtin_prefetch(v + 4 * prefetch_nodes);
    complex* s[4];
    to.slots(q, s);
    if (empty_node(v)) {
      for (int k = 0; k < 4; ++k) s[k][0] = complex{0.0, 0.0};
      continue;
    }
    packet<2> V[4];
    for (int k = 0; k < 4; ++k) V[k] = broadcast<2>(v + k);
    const B& c = w2[q];
    packet<2> W01, W23, U01, U23;
    if constexpr (Real) {
      const packet<2> x = load<2>(c.x), y = load<2>(c.y);
      W01 = x * V[0] + y * V[1];
      W23 = x * V[2] + y * V[3];
      U01 = a0 * W01 + a2 * W23;
      U23 = a1 * W01 + a3 * W23;
    } else {
      const packet<2> xr = load<2>(c.x_re), xi = load<2>(c.x_im), yr = load<2>(c.y_re),
                      yi = load<2>(c.y_im);
      W01 = xr * V[0] + xi * swap_parts(V[0]) + yr * V[1] + yi * swap_parts(V[1]);
      W23 = xr * V[2] + xi * swap_parts(V[2]) + yr * V[3] + yi * swap_parts(V[3]);
      const packet<2> S01 = swap_parts(W01), S23 = swap_parts(W23);
      U01 = a0 * W01 + a0i * S01 + a2 * W23 + a2i * S23;
      U23 = a1 * W01 + a1i * S01 + a3 * W23 + a3i * S23;
    }
    store_pair(s[0], s[1], U01);
    store_pair(s[2], s[3], U23);
  }
}

// The row compiled for AVX: its packets never leave the body inlined here.
template <bool Real, class A, class B, class Moves>
__attribute__((target("avx"))) void coin_row_wide(const kernel_coins& coins, const Moves& moves,
                                                  int n1, int p, const reach_box& b,
                                                  const complex* in, complex* res) {
  coin_row_wide_body<Real>(*std::get_if<step_coins<A, B>>(&coins.coins), moves, n1, p, b, in, res);
}

}  // namespace

template <class Moves>
coin_row_kernels<Moves> coin_rows_256() {
  return {real_quads, coin_row_wide<true, real_coin_quads_A, real_coin_quads_B, Moves>,
          complex_quads, coin_row_wide<false, complex_coin_quads_A, complex_coin_quads_B, Moves>};
}
template coin_row_kernels<torus_moves> coin_rows_256();
template coin_row_kernels<linked_torus_moves> coin_rows_256();
template coin_row_kernels<table_moves> coin_rows_256();
#endif

}  // namespace duowalk
