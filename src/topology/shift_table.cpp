#include "topology/shift_table.h"

#include <algorithm>

#include "walk/lattice.h"

namespace duowalk {

void initialize_shift_cond(context& ctx) {
  ctx.shift_cond.assign(static_cast<std::size_t>(ctx.Nodes) * 8, 0);
}

void initialize_shift_cond_altered(context& ctx) {
  ctx.shift_cond_altered.assign(static_cast<std::size_t>(ctx.Nodes) * 8, 0);
}

void shift2D(context& ctx) {
  const int N = ctx.N;
  ctx.base_table_local = -1;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      int* row = shift_row(ctx.shift_cond, biject(ctx, i, j));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = biject(ctx, i + move_w1[k], j + move_w2[k]);
        row[2 * k + 1] = k;
      }
    }
}

void copy_shift_cond(context& ctx) {
  std::copy(ctx.shift_cond.begin(), ctx.shift_cond.end(), ctx.shift_cond_altered.begin());
}

}  // namespace duowalk
