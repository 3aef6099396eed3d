// The row kernels of one vector width in one table: the statistics pass and
// the coin and shift for each kind of moves. The table of the widest vectors
// in use (base/vector_width.h) is picked at run time; every width makes the
// same operations in the same order, so the choice changes the speed and
// never a bit.
#pragma once

#include <type_traits>

#include "walk/kernels/coin_rows.h"
#include "walk/kernels/statistics_rows.h"

namespace duowalk {

struct row_kernels {
  statistics_row_kernels statistics;
  coin_row_kernels<torus_moves> torus;
  coin_row_kernels<linked_torus_moves> linked_torus;
  coin_row_kernels<table_moves> table;
};

// 512-bit kernels where vectors_512_in_use() (the coin and shift of the plain
// torus; with broken links or a shift table the 256-bit ones), 256-bit where
// wide_vectors_in_use(), else 128-bit. Clang's builds take the plain
// statistics pass on every width (statistics_rows_256.cpp says why).
const row_kernels& row_kernels_in_use();

// The coin-and-shift kernels of k for moves of type Moves.
template <class Moves>
const coin_row_kernels<Moves>& coin_rows_for(const row_kernels& k) {
  if constexpr (std::is_same_v<Moves, torus_moves>)
    return k.torus;
  else if constexpr (std::is_same_v<Moves, linked_torus_moves>)
    return k.linked_torus;
  else
    return k.table;
}

}  // namespace duowalk
