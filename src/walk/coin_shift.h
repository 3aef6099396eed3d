// The coin and the shift of one step in a single pass over the nodes.
#pragma once

#include <functional>
#include <vector>

#include "run/context.h"

namespace duowalk {

// Every node of box b of cur gets its joint coin (walker 2's coin, then
// walker 1's, at its positions, from coins_w1 / coins_w2) and its four
// post-coin amplitudes go straight to their destinations in out: through
// `table`, or, when `torus` is true, by the closed-torus moves computed on the
// fly. The table must be a permutation of the slots, so that every slot
// reached from b is written once. Empty nodes write zeros without arithmetic.
//
// With a hand-over h, every row r of out in [h->lo, h->hi] is passed to
// h->ready(r) once it holds its final amplitudes, on the thread that wrote
// it last where it can (while the row is in that core's cache); calls for
// different rows may come at once from different threads. This needs every
// move to stay within one site (walker 1's rows p - 1, p, p + 1, cyclically).
struct row_handover {
  int lo, hi;
  const std::function<void(int)>* ready;
};
// The same pass a walker-1 row at a time: rows(p) does row p of box b, the
// coins of the step taken from ctx when rows is made. Moves within one site
// (as on the torus) let several steps run in one sweep over the rows, each
// row of a step once the rows of the step before that it reads are done.
std::function<void(int)> coin_and_shift_rows(const context& ctx, const shift_table& table,
                                             bool torus, const reach_box& b, const state& cur,
                                             state& out);
void coin_and_shift(const context& ctx, const shift_table& table, bool torus,
                    const reach_box& b, const state& cur, state& out,
                    const row_handover* h = nullptr);

}  // namespace duowalk
