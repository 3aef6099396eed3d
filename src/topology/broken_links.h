// Broken links: a walker that would cross a broken link between a and a + 1
// stays on its side with its coin component flipped; the other walker moves
// as usual. Rewrites select entries by the destination coin they store.
#pragma once

#include <vector>

#include "base/random_stream.h"
#include "coins/coin_tables.h"
#include "model/description.h"
#include "model/lattice.h"
#include "topology/shift_tables.h"

namespace duowalk {

// This step's broken links of each walker, indexed a + N for the link
// a | a + 1 (so also by the walker position index of its lower site); the
// closing link N | -N is never broken.
struct step_links {
  std::vector<char> walker1, walker2;
  bool any = false;
  // False when two broken links of one walker meet at a site: the rewrites
  // then send two moves into one slot.
  bool permutation = true;
};

// One draw per examined link (even at rate 0), before its mark is looked at;
// the draws are the whole random cost of the link defects of a step. Where no
// draw of the walk can matter (step_draws_matter), only the marks are read.
step_links draw_links(const lattice& lat, const walk& desc, const shift_tables& shifts,
                      const coin_tables& coins, random_stream& rng);


// This step's random broken links drawn (draw_links) and applied, with the
// fixed marks, to shift_cond_altered, which is made equal to the base table
// again first (restore_shift_cond_altered: the rows the previous links
// rewrote put back) only when some link is broken this step; sets
// ctx.shifts.shift_is_permutation and returns the table in force.
const shift_table& shift_table_of_step(const lattice& lat, const walk& desc, shift_tables& shifts,
                                       const coin_tables& coins, random_stream& rng);
// The same for links drawn already.
const shift_table& shift_table_of_links(const lattice& lat, const walk& desc, shift_tables& shifts,
                                        const step_links& L);

// Walker 1 cannot cross the link a | a + 1 in `table` (moves that would
// cross it stay on their side with the coin component flipped); walker 2 the
// same for its link b | b + 1.
void break_walker_1(const lattice& lat, shift_table& table, int a);
void break_walker_2(const lattice& lat, shift_table& table, int b);
// The rewrites of this step's links L on shift_cond_altered, in the order
// the draws were made.
void apply_links(const lattice& lat, const walk& desc, shift_tables& shifts, const step_links& L);

void broken_link_1st_walker(const lattice& lat, shift_tables& shifts, int a, int b, int unused);
void broken_link_2nd_walker(const lattice& lat, shift_tables& shifts, int a, int b, int unused);

}  // namespace duowalk
