#include "topology/shift_table.h"

#include <algorithm>
#include <cstdlib>

#include "base/threads.h"
#include "topology/cycle.h"
#include "model/lattice.h"

namespace duowalk {

void initialize_shift_cond(context& ctx) {
  ctx.shifts.shift_cond = shift_table(static_cast<std::size_t>(ctx.lat.Nodes) * 8);
}

void initialize_shift_cond_altered(context& ctx) {
  ctx.shifts.shift_cond_altered = shift_table(static_cast<std::size_t>(ctx.lat.Nodes) * 8);
}

void shift2D(context& ctx) {
  const int N = ctx.lat.N;
  ctx.shifts.shift_cond_pending = shift_tables::pending_table::none;
  ctx.shifts.altered_rows_known = false;
  ctx.shifts.base_table_is_torus = false;
  ctx.shifts.base_table_local = -1;
  // Rows are independent; writing them on the threads the walk has started
  // also shares out mapping the table's pages, which this first write does
  // (starting more for it, when broken links first need the table in the
  // middle of a walk, would hold the walk up more than they save).
  [[maybe_unused]] const int n1 = ctx.lat.Nodes1D;
  [[maybe_unused]] const int team = started_team();
#pragma omp parallel for schedule(static) if (team > 1 && n1 >= parallel_min_sites) \
    num_threads(team)
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      int* row = shift_row(ctx.shifts.shift_cond, biject(ctx.lat, i, j));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = biject(ctx.lat, i + move_w1[k], j + move_w2[k]);
        row[2 * k + 1] = k;
      }
    }
}

void defer_shift2D(context& ctx) {
  ctx.shifts.shift_cond_pending = shift_tables::pending_table::open;
  ctx.shifts.altered_rows_known = false;
  ctx.shifts.base_table_is_torus = false;
  ctx.shifts.base_table_local = -1;
}

shift_table& written_shift_cond(context& ctx) {
  const shift_tables::pending_table pending = ctx.shifts.shift_cond_pending;
  if (pending != shift_tables::pending_table::none) {
    shift2D(ctx);
    if (pending == shift_tables::pending_table::closed) circ(ctx);
  }
  return ctx.shifts.shift_cond;
}

void copy_shift_cond(context& ctx) {
  const shift_table& base = written_shift_cond(ctx);
  std::copy(base.begin(), base.end(), ctx.shifts.shift_cond_altered.begin());
  ctx.shifts.altered_rows_known = true;
  ctx.shifts.altered_rows_w1.clear();
  ctx.shifts.altered_rows_w2.clear();
}

void restore_shift_cond_altered(context& ctx) {
  if (!ctx.shifts.altered_rows_known) {  // known only after a copy of the written table
    copy_shift_cond(ctx);
    return;
  }
  const int n1 = ctx.lat.Nodes1D;
  const int* base = ctx.shifts.shift_cond.data();
  int* work = ctx.shifts.shift_cond_altered.data();
  // Walker 1 at x: the n1 nodes (x, j) lie side by side.
  for (const int x : ctx.shifts.altered_rows_w1) {
    const std::size_t from = static_cast<std::size_t>(x) * n1 * 8;
    std::copy(base + from, base + from + static_cast<std::size_t>(n1) * 8, work + from);
  }
  // Walker 2 at y: the nodes (i, y), one in every walker-1 row.
  for (const int y : ctx.shifts.altered_rows_w2)
    for (int p = 0; p < n1; ++p) {
      const std::size_t from = (static_cast<std::size_t>(p) * n1 + y) * 8;
      std::copy(base + from, base + from + 8, work + from);
    }
  ctx.shifts.altered_rows_w1.clear();
  ctx.shifts.altered_rows_w2.clear();
}

bool table_moves_one_site(const context& ctx, const shift_table& table) {
  const int n1 = ctx.lat.Nodes1D;
  // Cyclic distance at most one between two positions of one walker.
  auto near = [n1](int a, int b) {
    const int d = std::abs(a - b);
    return d <= 1 || d == n1 - 1;
  };
  for (int p = 0; p < n1; ++p) {
    // The destination rows a move from row p may reach.
    const int rows[3] = {p == 0 ? n1 - 1 : p - 1, p, p + 1 == n1 ? 0 : p + 1};
    for (int q = 0; q < n1; ++q) {
      const int* row = shift_row(table, p * n1 + q);
      for (int k = 0; k < 4; ++k) {
        const int d = row[2 * k];
        bool ok = false;
        for (int r : rows) {
          const int first = r * n1;
          if (d >= first && d < first + n1) ok = ok || near(q, d - first);
        }
        if (!ok) return false;
      }
    }
  }
  return true;
}

}  // namespace duowalk
