#include "topology/broken_links.h"

#include <cstddef>
#include <vector>

#include "coins/coin_catalogue.h"
#include "coins/step_draws.h"
#include "topology/shift_table.h"
#include "model/lattice.h"

namespace duowalk {

// Walker 1 cannot cross the link a | a + 1: at (a, j) moves toward +1 (coin
// bit 2 clear) stay at walker-1 position a with the bit set; at (a + 1, j)
// moves toward -1 stay at a + 1 with the bit cleared. Walker 2's part of each
// destination, read from the stored entry, is kept.
void break_walker_1(context& ctx, shift_table& table, int a) {
  const int N = ctx.lat.N;
  int pos[2];
  for (int j = -N; j <= N; ++j) {
    int* row = shift_row(table, biject(ctx.lat, a, j));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 0 && c != 1) continue;
      bijinv(ctx.lat, pos, row[2 * k]);
      row[2 * k] = biject(ctx.lat, a, pos[1]);
      row[2 * k + 1] = c + 2;
    }
    row = shift_row(table, biject(ctx.lat, a + 1, j));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 2 && c != 3) continue;
      bijinv(ctx.lat, pos, row[2 * k]);
      row[2 * k] = biject(ctx.lat, a + 1, pos[1]);
      row[2 * k + 1] = c - 2;
    }
  }
}

// The mirror image for walker 2's link b | b + 1, on coin bit 1 and walker 2's
// coordinate; walker 1's part of each destination is kept.
void break_walker_2(context& ctx, shift_table& table, int b) {
  const int N = ctx.lat.N;
  int pos[2];
  for (int i = -N; i <= N; ++i) {
    int* row = shift_row(table, biject(ctx.lat, i, b));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 0 && c != 2) continue;
      bijinv(ctx.lat, pos, row[2 * k]);
      row[2 * k] = biject(ctx.lat, pos[0], b);
      row[2 * k + 1] = c + 1;
    }
    row = shift_row(table, biject(ctx.lat, i, b + 1));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 1 && c != 3) continue;
      bijinv(ctx.lat, pos, row[2 * k]);
      row[2 * k] = biject(ctx.lat, pos[0], b + 1);
      row[2 * k + 1] = c - 1;
    }
  }
}

namespace {

// A fixed mark of the line; marks that were never sized read as unbroken.
bool marked(const std::vector<int>& marks, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < marks.size() && marks[index] == 1;
}

}  // namespace

step_links draw_links(context& ctx) {
  const int N = ctx.lat.N;
  step_links L;
  L.walker1.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
  L.walker2.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
  const bool draw = step_draws_matter(ctx);  // else every rate is zero or below
  auto pass = [&](std::vector<char>& out, double rate, const std::vector<int>& marks) {
    bool previous = false;
    for (int a = 1 - N; a <= N - 2; ++a) {
      const bool broken = (draw && random_0_1() < rate) || marked(marks, a + N);
      out[a + N] = broken;
      // Two broken links meeting at one site send two moves into one slot.
      if (broken && previous) L.permutation = false;
      L.any = L.any || broken;
      previous = broken;
    }
  };
  pass(L.walker1, ctx.desc.index_brokenlink_imp_1, ctx.shifts.ib);
  if (ctx.desc.different_line == 0)
    L.walker2 = L.walker1;  // one line: a broken link blocks both walkers
  else
    pass(L.walker2, ctx.desc.index_brokenlink_imp_2, ctx.shifts.jb);
  return L;
}

// The rewrites in the order the draws were made.
void apply_links(context& ctx, const step_links& L) {
  const int N = ctx.lat.N;
  if (ctx.desc.different_line == 0) {
    for (int a = 1 - N; a <= N - 2; ++a)
      if (L.walker1[a + N]) {
        broken_link_1st_walker(ctx, a, 0, 0);
        broken_link_2nd_walker(ctx, 0, a, 0);
      }
  } else {
    for (int a = 1 - N; a <= N - 2; ++a)
      if (L.walker1[a + N]) broken_link_1st_walker(ctx, a, 0, 0);
    for (int a = 1 - N; a <= N - 2; ++a)
      if (L.walker2[a + N]) broken_link_2nd_walker(ctx, 0, a, 0);
  }
}

const shift_table& shift_table_of_step(context& ctx) {
  return shift_table_of_links(ctx, draw_links(ctx));
}

const shift_table& shift_table_of_links(context& ctx, const step_links& L) {
  ctx.shifts.shift_is_permutation = L.permutation;
  // Nothing broken: the base table holds (on the plain torus the step
  // computes its moves and never reads it).
  if (!L.any) return ctx.shifts.base_table_is_torus ? ctx.shifts.shift_cond : written_shift_cond(ctx);
  restore_shift_cond_altered(ctx);
  apply_links(ctx, L);
  return ctx.shifts.shift_cond_altered;
}

void broken_link_1st_walker(context& ctx, int a, int, int) {
  break_walker_1(ctx, ctx.shifts.shift_cond_altered, a);
  ctx.shifts.altered_rows_w1.push_back(a + ctx.lat.N);
  ctx.shifts.altered_rows_w1.push_back(a + 1 + ctx.lat.N);
}

void broken_link_2nd_walker(context& ctx, int, int b, int) {
  break_walker_2(ctx, ctx.shifts.shift_cond_altered, b);
  ctx.shifts.altered_rows_w2.push_back(b + ctx.lat.N);
  ctx.shifts.altered_rows_w2.push_back(b + 1 + ctx.lat.N);
}

}  // namespace duowalk
