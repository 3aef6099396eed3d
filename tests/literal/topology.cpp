#include "literal/topology.h"

#include "topology/broken_links.h"
#include "topology/shift_table.h"

namespace duowalk {

void link_impurities(const lattice& lat, const walk& desc, shift_tables& shifts,
                     const coin_tables& coins, random_stream& rng) {
  const step_links L = draw_links(lat, desc, shifts, coins, rng);
  apply_links(lat, desc, shifts, L);
  shifts.shift_is_permutation = L.permutation;
}

// Only a, walker 1's position, is used. What was recorded about the base table is dropped because
// the break changes it.
void permanent_broken_link_1st_walker(const lattice& lat, shift_tables& shifts, int a, int, int) {
  shift_table& base = written_shift_cond(lat, shifts);  // before the flags: writing it sets them
  shifts.base_table_is_torus = false;
  shifts.base_table_local = -1;
  shifts.altered_rows_known = false;
  break_walker_1(lat, base, a);
}

// Here the position is the second integer, b; the other two are ignored.
void permanent_broken_link_2nd_walker(const lattice& lat, shift_tables& shifts, int, int b, int) {
  shift_table& base = written_shift_cond(lat, shifts);  // before the flags: writing it sets them
  shifts.base_table_is_torus = false;
  shifts.base_table_local = -1;
  shifts.altered_rows_known = false;
  break_walker_2(lat, base, b);
}

}  // namespace duowalk
