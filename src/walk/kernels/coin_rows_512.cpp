// The coin and shift of one row of the plain torus with 512-bit vectors, a
// node's four amplitudes in one, lane by lane the products and sums of the
// 256-bit kernel.
#include "walk/kernels/coin_rows.h"

namespace duowalk {

#ifdef DUOWALK_VECTORS_512
namespace {

// Walker 1's coin at one row for the 512-bit kernel. Complex coins: each
// packet two elements side by side, (a0 | a0 | a1 | a1) and
// (a2 | a2 | a3 | a3), with their (-im, im) parts too. Real coins, which pair
// each w with its partner of walker 1's other coin state as walker 2's do
// (real_coin_crossed_B): a01 = (a0 | a0 | a3 | a3) on (w0 | w1 | w2 | w3),
// a23 = (a2 | a2 | a1 | a1) on (w2 | w3 | w0 | w1).
struct row_coin_512 {
  packet<4> a01, a23, a01i, a23i;
};

// A node's joint coin for the 512-bit kernel, lane by lane the products and
// sums of the 256-bit kernel. Real coins: W = (w0 | w1 | w2 | w3) = x V + y Vp
// with V = (v0 | v1 | v2 | v3) and Vp = (v1 | v0 | v3 | v2) (see
// real_coin_crossed_B), then U = (u0 | u1 | u2 | u3) = a01 W + a23 Wp with
// Wp = (w2 | w3 | w0 | w1): u0 = a0 w0 + a2 w2, u1 = a0 w1 + a2 w3,
// u2 = a3 w2 + a1 w0, u3 = a3 w3 + a1 w1, each the plain pass's two products
// (the sum of two is the same in either order), one rearrangement each.
// Complex coins, whose sums of four terms must keep their order, take the
// amplitudes each in all four places, Vk = (vk | vk | vk | vk) (loaded so):
// (w0 | w1 | w0 | w1) from V0 and V1, (w2 | w3 | w2 | w3) from V2 and V3, with
// walker 2's (b0 | b1 | b0 | b1) and (b2 | b3 | b2 | b3). An empty node (every
// lane +0 or -0: no bit but the sign, `no_sign` the other bits) gives +0 in
// every lane, without arithmetic, as the other kernels store.
template <bool Real, class B>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4>
coined_node_512(const row_coin_512& a, const B& c, const complex* v, packet_bits<4> no_sign) {
  const packet<4> V = load<4>(v);
  if (no_bits_of(V, no_sign)) return splat<4>(0.0);
  if constexpr (Real) {
    const packet<4> x = both_halves_of(c.x), y = both_halves_of(c.y);
    const packet<4> W = x * V + y * shuffle<2, 3, 0, 1, 6, 7, 4, 5>(V);
    return a.a01 * W + a.a23 * shuffle<4, 5, 6, 7, 0, 1, 2, 3>(W);
  } else {
    const packet<4> V0 = in_every_place(v), V1 = in_every_place(v + 1), V2 = in_every_place(v + 2),
                    V3 = in_every_place(v + 3);
    const packet<4> xr = both_halves_of(c.x_re), xi = both_halves_of(c.x_im),
                    yr = both_halves_of(c.y_re), yi = both_halves_of(c.y_im);
    const packet<4> W01 = xr * V0 + xi * swap_parts(V0) + yr * V1 + yi * swap_parts(V1);
    const packet<4> W23 = xr * V2 + xi * swap_parts(V2) + yr * V3 + yi * swap_parts(V3);
    return a.a01 * W01 + a.a01i * swap_parts(W01) + a.a23 * W23 + a.a23i * swap_parts(W23);
  }
}

// The same for node q of a row, the next input asked for meanwhile.
template <bool Real, class B>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> coined_at_512(const row_coin_512& a, const B* w2,
                                                                 const complex* row, int q,
                                                                 packet_bits<4> no_sign) {
  const complex* v = row + static_cast<std::size_t>(q) * 4;
  __builtin_prefetch(v + 4 * prefetch_nodes);
  return coined_node_512<Real>(a, w2[q], v, no_sign);
}

// Column c of rows p + 1 (slots 0, 1) and p - 1 (slots 2, 3) from the
// post-coin amplitudes of nodes c - 1 and c + 1 of row p: (u0 | u1) and
// (u2 | u3) of the blend (u0, u2 of c - 1; u1, u3 of c + 1).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 void put_column_512(complex* up, complex* down, int c,
                                                             packet<4> before, packet<4> after) {
  const packet<4> z = blend<0xcc>(before, after);
  const std::size_t at = static_cast<std::size_t>(c) * 4;
  store<2>(up + at, lower(z));
  store<2>(down + at + 2, upper(z));
}

// One walker-1 row p of box b on the plain torus with 512-bit vectors. The
// shift is made as a gather along the row: node c of row p + 1 takes
// (u0 of node c - 1, u1 of node c + 1) from row p, and node c of row p - 1
// (u2 of c - 1, u3 of c + 1); one blend of the two nodes' vectors makes both
// pairs, and its halves are stored as they are, 256 bits each, instead of
// four 128-bit stores per node. Every column that a node of the box moves
// into is written, with zeros where both its sources lie outside the box
// (that is what the scatter leaves there: those slots' one source is empty).
// Nodes outside the box are empty, so where the box leaves at most one
// column out every column is coined, round the cycle.
template <bool Real, class A, class B>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 void coin_row_512_body(const step_coins<A, B>& coins,
                                                                int n1, int p, const reach_box& b,
                                                                const complex* in, complex* res) {
  const int lo2 = b.lo2, hi2 = b.hi2;
  if (hi2 < lo2) return;
  const A& a = coins.w1[p];
  const B* w2 = coins.w2.data();
  row_coin_512 ac{};
  if constexpr (Real) {
    ac.a01 = join(load<2>(a.m[0]), load<2>(a.m[3]));
    ac.a23 = join(load<2>(a.m[2]), load<2>(a.m[1]));
  } else {
    ac.a01 = load<4>(a.re[0]), ac.a23 = load<4>(a.re[2]);
    ac.a01i = load<4>(a.im[0]), ac.a23i = load<4>(a.im[2]);
  }
  const packet_bits<4> no_sign = packet_bits<4>{} + 0x7fffffffffffffffULL;
  const auto to = torus_moves{n1}.row(res, p);
  complex* const up = to.up;
  complex* const down = to.down;
  const complex* row = in + static_cast<std::size_t>(p) * n1 * 4;
  const packet<4> zero = splat<4>(0.0);
  if (hi2 - lo2 + 1 >= n1 - 1) {
    const packet<4> first = coined_at_512<Real>(ac, w2, row, 0, no_sign);
    packet<4> before = coined_at_512<Real>(ac, w2, row, n1 - 1, no_sign), here = first;
    for (int c = 0; c + 1 < n1; ++c) {
      const packet<4> after = coined_at_512<Real>(ac, w2, row, c + 1, no_sign);
      put_column_512(up, down, c, before, after);
      before = here;
      here = after;
    }
    put_column_512(up, down, n1 - 1, before, first);
    return;
  }
  // Columns lo2 - 1 .. hi2 + 1 (wrapping round the cycle only at the two ends);
  // lo2 - 2, lo2 - 1, hi2 + 1 and hi2 + 2 lie outside the box.
  const auto wrap = [n1](int c) { return c < 0 ? c + n1 : (c >= n1 ? c - n1 : c); };
  packet<4> before = zero, here = coined_at_512<Real>(ac, w2, row, lo2, no_sign);
  put_column_512(up, down, wrap(lo2 - 1), zero, here);
  for (int c = lo2; c < hi2; ++c) {
    const packet<4> after = coined_at_512<Real>(ac, w2, row, c + 1, no_sign);
    put_column_512(up, down, c, before, after);
    before = here;
    here = after;
  }
  put_column_512(up, down, hi2, before, zero);
  put_column_512(up, down, wrap(hi2 + 1), here, zero);
}
// The row compiled for AVX-512: its packets never leave the body inlined here.
template <bool Real, class A, class B>
DUOWALK_TARGET_512 void coin_row_512(const kernel_coins& coins, const torus_moves&, int n1, int p,
                                     const reach_box& b, const complex* in, complex* res) {
  coin_row_512_body<Real>(*std::get_if<step_coins<A, B>>(&coins.coins), n1, p, b, in, res);
}

}  // namespace

coin_row_kernels<torus_moves> coin_rows_512() {
  return {real_crossed, coin_row_512<true, real_coin_quads_A, real_coin_crossed_B>, complex_quads,
          coin_row_512<false, complex_coin_quads_A, complex_coin_quads_B>};
}
#endif

}  // namespace duowalk
