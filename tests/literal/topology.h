// Broken links in their plain form: every link of a step drawn and written
// into the working table, and links broken once for the whole walk.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

// Draws this step's random broken links (one number per examined link, even
// at rate 0, as draw_links) and applies them, with the fixed marks, to
// shift_cond_altered. Sets ctx.shifts.shift_is_permutation.
void link_impurities(const lattice& lat, const walk& desc, shift_tables& shifts,
                     const coin_tables& coins, random_stream& rng);
void permanent_broken_link_1st_walker(const lattice& lat, shift_tables& shifts, int a, int b,
                                      int unused);
void permanent_broken_link_2nd_walker(const lattice& lat, shift_tables& shifts, int a, int b,
                                      int unused);

}  // namespace duowalk
