// The coin and the shift of one step in a single pass over the nodes.
#pragma once

#include <functional>
#include <vector>

#include "walk/simulation.h"
#include "topology/broken_links.h"

namespace duowalk {

// Where a step's moves come from: a shift table, read entry by entry, or
// (table null) the closed torus computed on the fly, with this step's broken
// links when `links` names some (their rewrites of the torus computed too;
// they must not send two moves into one slot).
struct step_moves {
  const shift_table* table = nullptr;
  const step_links* links = nullptr;
};

// Every node of box b of cur gets its joint coin (walker 2's coin, then
// walker 1's, at its positions, from coins_w1 / coins_w2 as prepare_coins
// last built them) and its four post-coin amplitudes go straight to their
// destinations in out by the moves m. The moves must be a permutation of the
// slots, so that every slot reached from b is written once. Empty nodes write
// zeros without arithmetic. The coins in the kernel's layout are kept in ctx
// for the steps after, until prepare_coins builds the coins again.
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
void coin_and_shift(simulation& ctx, const step_moves& m, const reach_box& b, const state& cur,
                    state& out, const row_handover* h = nullptr);
// The same pass a walker-1 row at a time: rows(p) does row p of box b, the
// coins of the step taken from ctx when rows is made (and the links of m
// read while it is used). Moves within one site (as on the torus) let
// several steps run in one sweep over the rows, each row of a step once the
// rows of the step before that it reads are done.
std::function<void(int)> coin_and_shift_rows(simulation& ctx, const step_moves& m,
                                             const reach_box& b, const state& cur, state& out);

}  // namespace duowalk
