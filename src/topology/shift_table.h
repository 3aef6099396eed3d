// Shift table: for every node and joint coin index k = 2 c1 + c2 the
// destination node and destination coin of the amplitude in one shift. Walker
// coin component 0 moves its walker toward +1, component 1 toward -1.
#pragma once

#include <cstddef>

#include "model/lattice.h"
#include "topology/shift_tables.h"

namespace duowalk {

// Moves of walker 1 and walker 2 made by joint coin index k.
inline constexpr int move_w1[4] = {+1, +1, -1, -1};
inline constexpr int move_w2[4] = {+1, -1, +1, -1};

inline int* shift_row(shift_table& table, int n) {
  return table.data() + static_cast<std::size_t>(n) * 8;
}
inline const int* shift_row(const shift_table& table, int n) {
  return table.data() + static_cast<std::size_t>(n) * 8;
}

void initialize_shift_cond(const lattice& lat, shift_tables& shifts);
void initialize_shift_cond_altered(const lattice& lat, shift_tables& shifts);
// Open-line moves, no wrapping: border entries are provisional until circ.
void shift2D(const lattice& lat, shift_tables& shifts);
// Leaves shift2D's table to be written when first needed (see
// shift_tables::shift_cond_pending); circ then only notes that it closes it.
void defer_shift2D(shift_tables& shifts);
// shift_cond with every entry written: writes a deferred table now.
shift_table& written_shift_cond(const lattice& lat, shift_tables& shifts);
// The whole base table into the working one.
void copy_shift_cond(const lattice& lat, shift_tables& shifts);
// The working table made equal to the base one again: the rows the broken
// links rewrote since the last copy put back, or the whole table copied
// when those are not known.
void restore_shift_cond_altered(const lattice& lat, shift_tables& shifts);

// True when every move of the table stays within one site of its start on
// each walker's cycle, as the closed cycles, the reflecting coins and broken
// links make them; the step relies on it to bound where amplitudes go.
bool table_moves_one_site(const lattice& lat, const shift_table& table);

}  // namespace duowalk
