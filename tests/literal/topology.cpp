#include "literal/topology.h"

#include "topology/broken_links.h"
#include "topology/shift_table.h"

namespace duowalk {

void link_impurities(context& ctx) {
  const step_links L = draw_links(ctx);
  apply_links(ctx, L);
  ctx.shifts.shift_is_permutation = L.permutation;
}

void permanent_broken_link_1st_walker(context& ctx, int a, int, int) {
  shift_table& base = written_shift_cond(ctx);  // before the flags: writing it sets them
  ctx.shifts.base_table_is_torus = false;
  ctx.shifts.base_table_local = -1;
  ctx.shifts.altered_rows_known = false;
  break_walker_1(ctx, base, a);
}

void permanent_broken_link_2nd_walker(context& ctx, int, int b, int) {
  shift_table& base = written_shift_cond(ctx);  // before the flags: writing it sets them
  ctx.shifts.base_table_is_torus = false;
  ctx.shifts.base_table_local = -1;
  ctx.shifts.altered_rows_known = false;
  break_walker_2(ctx, base, b);
}

}  // namespace duowalk
