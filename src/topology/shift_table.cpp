#include "topology/shift_table.h"

#include <algorithm>
#include <cstdlib>

#include "base/threads.h"
#include "topology/cycle.h"
#include "model/lattice.h"

namespace duowalk {

void initialize_shift_cond(const lattice& lat, shift_tables& shifts) {
  shifts.shift_cond = shift_table(static_cast<std::size_t>(lat.Nodes) * 8);
}

void initialize_shift_cond_altered(const lattice& lat, shift_tables& shifts) {
  shifts.shift_cond_altered = shift_table(static_cast<std::size_t>(lat.Nodes) * 8);
}

void shift2D(const lattice& lat, shift_tables& shifts) {
  const int N = lat.N;
  shifts.shift_cond_pending = shift_tables::pending_table::none;
  shifts.altered_rows_known = false;
  shifts.base_table_is_torus = false;
  shifts.base_table_local = -1;
  // Rows are independent; writing them on the threads the walk has started
  // also shares out mapping the table's pages, which this first write does
  // (starting more for it, when broken links first need the table in the
  // middle of a walk, would hold the walk up more than they save).
  [[maybe_unused]] const int n1 = lat.Nodes1D;
  [[maybe_unused]] const int team = started_team();
#pragma omp parallel for schedule(static) if (team > 1 && n1 >= parallel_min_sites) \
    num_threads(team)
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      int* row = shift_row(shifts.shift_cond, biject(lat, i, j));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = biject(lat, i + move_w1[k], j + move_w2[k]);
        row[2 * k + 1] = k;
      }
    }
}

void defer_shift2D(shift_tables& shifts) {
  shifts.shift_cond_pending = shift_tables::pending_table::open;
  shifts.altered_rows_known = false;
  shifts.base_table_is_torus = false;
  shifts.base_table_local = -1;
}

shift_table& written_shift_cond(const lattice& lat, shift_tables& shifts) {
  const shift_tables::pending_table pending = shifts.shift_cond_pending;
  if (pending != shift_tables::pending_table::none) {
    shift2D(lat, shifts);
    if (pending == shift_tables::pending_table::closed) circ(lat, shifts);
  }
  return shifts.shift_cond;
}

void copy_shift_cond(const lattice& lat, shift_tables& shifts) {
  const shift_table& base = written_shift_cond(lat, shifts);
  std::copy(base.begin(), base.end(), shifts.shift_cond_altered.begin());
  shifts.altered_rows_known = true;
  shifts.altered_rows_w1.clear();
  shifts.altered_rows_w2.clear();
}

void restore_shift_cond_altered(const lattice& lat, shift_tables& shifts) {
  if (!shifts.altered_rows_known) {  // known only after a copy of the written table
    copy_shift_cond(lat, shifts);
    return;
  }
  const int n1 = lat.Nodes1D;
  const int* base = shifts.shift_cond.data();
  int* work = shifts.shift_cond_altered.data();
  // Walker 1 at x: the n1 nodes (x, j) lie side by side.
  for (const int x : shifts.altered_rows_w1) {
    const std::size_t from = static_cast<std::size_t>(x) * n1 * 8;
    std::copy(base + from, base + from + static_cast<std::size_t>(n1) * 8, work + from);
  }
  // Walker 2 at y: the nodes (i, y), one in every walker-1 row.
  for (const int y : shifts.altered_rows_w2)
    for (int p = 0; p < n1; ++p) {
      const std::size_t from = (static_cast<std::size_t>(p) * n1 + y) * 8;
      std::copy(base + from, base + from + 8, work + from);
    }
  shifts.altered_rows_w1.clear();
  shifts.altered_rows_w2.clear();
}

bool table_moves_one_site(const lattice& lat, const shift_table& table) {
  const int n1 = lat.Nodes1D;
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
