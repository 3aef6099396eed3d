// Broken links: a walker that would cross a broken link between a and a + 1
// stays on its side with its coin component flipped; the other walker moves
// as usual. Rewrites select entries by the destination coin they store.
#pragma once

#include <vector>

#include "run/context.h"

namespace duowalk {

// Draws this step's random broken links (one number per examined link, even
// at rate 0) and applies them, with the fixed marks, to shift_cond_altered.
// Sets ctx.shift_is_permutation.
void link_impurities(context& ctx);

// The same draws and rewrites, but the working table is made equal to the
// base one again (restore_shift_cond_altered: the rows the previous links
// rewrote put back) only when some link is broken this step; returns the
// table in force.
const shift_table& shift_table_of_step(context& ctx);

void broken_link_1st_walker(context& ctx, int a, int b, int unused);
void broken_link_2nd_walker(context& ctx, int a, int b, int unused);
void permanent_broken_link_1st_walker(context& ctx, int a, int b, int unused);
void permanent_broken_link_2nd_walker(context& ctx, int a, int b, int unused);

}  // namespace duowalk
