#include "topology/cycle.h"

#include "topology/shift_table.h"
#include "model/lattice.h"

namespace duowalk {

void circ(const lattice& lat, shift_tables& shifts) {
  const int N = lat.N;
  shifts.base_table_is_torus = true;
  shifts.base_table_local = 1;  // every move of a cycle is to a neighbouring site
  if (shifts.shift_cond_pending == shift_tables::pending_table::open) {
    shifts.shift_cond_pending =
        shift_tables::pending_table::closed;  // written with its wraps when needed
    return;
  }
  shifts.altered_rows_known = false;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      if (i != -N && i != N && j != -N && j != N) continue;  // interior rows are final
      int* row = shift_row(shifts.shift_cond, biject(lat, i, j));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = biject(lat, wrap(lat, i + move_w1[k]), wrap(lat, j + move_w2[k]));
        row[2 * k + 1] = k;
      }
    }
}

}  // namespace duowalk
