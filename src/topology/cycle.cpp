#include "topology/cycle.h"

#include "topology/shift_table.h"
#include "model/lattice.h"

namespace duowalk {

void circ(context& ctx) {
  const int N = ctx.N;
  ctx.base_table_is_torus = true;
  ctx.base_table_local = 1;  // every move of a cycle is to a neighbouring site
  if (ctx.shift_cond_pending == context::pending_table::open) {
    ctx.shift_cond_pending = context::pending_table::closed;  // written with its wraps when needed
    return;
  }
  ctx.altered_rows_known = false;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      if (i != -N && i != N && j != -N && j != N) continue;  // interior rows are final
      int* row = shift_row(ctx.shift_cond, biject(ctx, i, j));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = biject(ctx, wrap(ctx, i + move_w1[k]), wrap(ctx, j + move_w2[k]));
        row[2 * k + 1] = k;
      }
    }
}

}  // namespace duowalk
