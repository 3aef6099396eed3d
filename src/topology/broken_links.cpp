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
void break_walker_1(const lattice& lat, shift_table& table, int a) {
  const int N = lat.N;
  int pos[2];
  for (int j = -N; j <= N; ++j) {
    int* row = shift_row(table, biject(lat, a, j));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 0 && c != 1) continue;
      bijinv(lat, pos, row[2 * k]);
      row[2 * k] = biject(lat, a, pos[1]);
      row[2 * k + 1] = c + 2;
    }
    row = shift_row(table, biject(lat, a + 1, j));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 2 && c != 3) continue;
      bijinv(lat, pos, row[2 * k]);
      row[2 * k] = biject(lat, a + 1, pos[1]);
      row[2 * k + 1] = c - 2;
    }
  }
}

// The mirror image for walker 2's link b | b + 1, on coin bit 1 and walker 2's
// coordinate; walker 1's part of each destination is kept.
void break_walker_2(const lattice& lat, shift_table& table, int b) {
  const int N = lat.N;
  int pos[2];
  for (int i = -N; i <= N; ++i) {
    int* row = shift_row(table, biject(lat, i, b));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 0 && c != 2) continue;
      bijinv(lat, pos, row[2 * k]);
      row[2 * k] = biject(lat, pos[0], b);
      row[2 * k + 1] = c + 1;
    }
    row = shift_row(table, biject(lat, i, b + 1));
    for (int k = 0; k < 4; ++k) {
      const int c = row[2 * k + 1];
      if (c != 1 && c != 3) continue;
      bijinv(lat, pos, row[2 * k]);
      row[2 * k] = biject(lat, pos[0], b + 1);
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

step_links draw_links(const lattice& lat, const walk& desc, const shift_tables& shifts,
                      const coin_tables& coins, random_stream& rng) {
  const int N = lat.N;
  step_links L;
  L.walker1.assign(static_cast<std::size_t>(lat.Nodes1D), 0);
  L.walker2.assign(static_cast<std::size_t>(lat.Nodes1D), 0);
  const bool draw = step_draws_matter(desc, coins);  // else every rate is zero or below
  auto pass = [&](std::vector<char>& out, double rate, const std::vector<int>& marks) {
    bool previous = false;
    for (int a = 1 - N; a <= N - 2; ++a) {
      const bool broken = (draw && random_0_1(rng) < rate) || marked(marks, a + N);
      out[a + N] = broken;
      // Two broken links meeting at one site send two moves into one slot.
      if (broken && previous) L.permutation = false;
      L.any = L.any || broken;
      previous = broken;
    }
  };
  pass(L.walker1, desc.walker1.link_rate, shifts.ib);
  if (desc.different_line == line_mode::shared)
    L.walker2 = L.walker1;  // one line: a broken link blocks both walkers
  else
    pass(L.walker2, desc.walker2.link_rate, shifts.jb);
  return L;
}

// The rewrites in the order the draws were made.
void apply_links(const lattice& lat, const walk& desc, shift_tables& shifts, const step_links& L) {
  const int N = lat.N;
  if (desc.different_line == line_mode::shared) {
    for (int a = 1 - N; a <= N - 2; ++a)
      if (L.walker1[a + N]) {
        broken_link_1st_walker(lat, shifts, a, 0, 0);
        broken_link_2nd_walker(lat, shifts, 0, a, 0);
      }
  } else {
    for (int a = 1 - N; a <= N - 2; ++a)
      if (L.walker1[a + N]) broken_link_1st_walker(lat, shifts, a, 0, 0);
    for (int a = 1 - N; a <= N - 2; ++a)
      if (L.walker2[a + N]) broken_link_2nd_walker(lat, shifts, 0, a, 0);
  }
}

const shift_table& shift_table_of_step(const lattice& lat, const walk& desc, shift_tables& shifts,
                                       const coin_tables& coins, random_stream& rng) {
  return shift_table_of_links(lat, desc, shifts, draw_links(lat, desc, shifts, coins, rng));
}

const shift_table& shift_table_of_links(const lattice& lat, const walk& desc, shift_tables& shifts,
                                        const step_links& L) {
  shifts.shift_is_permutation = L.permutation;
  // Nothing broken: the base table holds (on the plain torus the step
  // computes its moves and never reads it).
  if (!L.any)
    return shifts.base_table_is_torus ? shifts.shift_cond : written_shift_cond(lat, shifts);
  restore_shift_cond_altered(lat, shifts);
  apply_links(lat, desc, shifts, L);
  return shifts.shift_cond_altered;
}

void broken_link_1st_walker(const lattice& lat, shift_tables& shifts, int a, int, int) {
  break_walker_1(lat, shifts.shift_cond_altered, a);
  shifts.altered_rows_w1.push_back(a + lat.N);
  shifts.altered_rows_w1.push_back(a + 1 + lat.N);
}

void broken_link_2nd_walker(const lattice& lat, shift_tables& shifts, int, int b, int) {
  break_walker_2(lat, shifts.shift_cond_altered, b);
  shifts.altered_rows_w2.push_back(b + lat.N);
  shifts.altered_rows_w2.push_back(b + 1 + lat.N);
}

}  // namespace duowalk
