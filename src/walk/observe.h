// The observables of one instant, recorded from ctx.s1 into the per-step
// series at index t.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "walk/simulation.h"

namespace duowalk {

// Sums of one walker-1 row i of the lattice, each taken in increasing j.
struct row_sums {
  double px = 0, my = 0, ij = 0, dist = 0, hxy = 0;
  double same = 0;  // P(i, i), the row's node of the diagonal
  complex rho[10];  // upper triangle of rho_c, (a, b) with a <= b, row by row
};

// Walker 2's marginal is summed over fixed blocks of this many rows: each
// block's column sums in increasing i, then the blocks in order.
inline constexpr int marginal_block_rows = 16;

// The first and the last row of block k of the marginal over the rows of box.
inline int block_first_row(const reach_box& box, int k) {
  const int start = (box.lo1 / marginal_block_rows + k) * marginal_block_rows;
  return start > box.lo1 ? start : box.lo1;
}
inline int block_last_row(const reach_box& box, int k) {
  const int end = (box.lo1 / marginal_block_rows + k + 1) * marginal_block_rows - 1;
  return end < box.hi1 ? end : box.hi1;
}

// One instant's statistics taken row by row. The rows of `box` may be
// observed in any order and on any thread, each row's sums kept apart;
// finish_instant combines them in a fixed order, so the results never depend
// on which thread did which row, or when. Each block of walker 2's marginal
// is summed in increasing i from zero, the same additions whoever makes
// them: its rows before first_kept are observed by one thread in increasing
// i (a sweep knows which) and added to its column sums as they come; its rows
// from first_kept on keep their P and are added after them, in increasing i,
// by whichever thread observes the last of the block's rows.
struct instant_rows {
  reach_box box;                 // the rows and columns observed
  const complex* amp = nullptr;  // the amplitudes of the state observed
  // Where its P goes: ctx.dist.P; null in a sweep's instants but its last,
  // whose P is kept only for the kept rows of each block, in block_rows.
  double* P = nullptr;
  std::vector<row_sums> rows;  // rows[p - box.lo1]
  // Per block of the marginal (from box.lo1 / marginal_block_rows on): the
  // observations it still waits for before its kept rows are added (each
  // kept row, and the last of the rows before them, if any), and its column
  // sums (box columns each).
  std::unique_ptr<std::atomic<int>[]> rows_left;
  std::vector<double> block_py;
  // Per block, its first kept row (past its last row where none is kept);
  // empty: every row of every block is kept.
  std::vector<int> first_kept;
  // With P null, per block its first kept row's P (null where it keeps
  // none), the next rows following n1 apart.
  std::vector<double*> block_rows;
};

// The instant of state s, of reach `reach`: the box is that reach and
// wherever P was written before (rewritten with the new zeros).
instant_rows begin_instant(simulation& ctx, const state& s, const reach_box& reach);
// P and P_av of row p and its sums.
void observe_row(simulation& ctx, instant_rows& in, int p);
// The sums of all rows of an instant in order, and walker 2's marginal from
// its blocks: a function of `in` alone, so instants may be summed side by side.
struct instant_totals {
  double mx = 0, my = 0, ij = 0, dist = 0, hx = 0, hxy = 0, hy = 0;
  complex rho[10] = {};  // rho_c's upper triangle (upper_index)
  // Each walker's distribution over the box's rows (px) and columns (py),
  // px[p - box.lo1], py[q - box.lo2], and the coincidence sum_i P(i, i).
  reach_box box;
  std::vector<double> px, py;
  double same = 0;
};
instant_totals totals_of_instant(const simulation& ctx, const instant_rows& in);
// The series at index t, rho_c, and the switched spectral observables, from
// an instant's totals.
void finish_instant(simulation& ctx, const instant_totals& totals, int t);
// Both of the above.
void finish_instant(simulation& ctx, instant_rows& in, int t);

// The switched spectral observables of instant t, once rho_c and the
// state's reach are known: S_c, H_c, S_x, S_y, E_f, Iv_xy and the discord.
void spectral_observables(simulation& ctx, int t);

// Fast form: the position statistics, the time average and the coin state
// from one pass over the state, its rows on all threads; then the switched
// spectral observables.
void record_observables(simulation& ctx, int t);

}  // namespace duowalk
