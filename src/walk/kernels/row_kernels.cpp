/*
 * Builds a constant table of row kernels for each vector width compiled in, then returns a
 * reference to one by run-time checks, widest first.
 */
#include "walk/kernels/row_kernels.h"

#include "base/vector_isa.h"
#include "base/vector_width.h"

namespace duowalk {

namespace {

// Filled during static initialisation, so another source file's static initialisers must not rely
// on it.
const row_kernels narrow{statistics_rows_128(), coin_rows_128<torus_moves>(),
                         coin_rows_128<linked_torus_moves>(), coin_rows_128<table_moves>()};
#ifdef DUOWALK_WIDE_VECTORS
#ifdef DUOWALK_VECTORS_512
const row_kernels wide{statistics_rows_256(), coin_rows_256<torus_moves>(),
                       coin_rows_256<linked_torus_moves>(), coin_rows_256<table_moves>()};
const row_kernels with_512{statistics_rows_512(), coin_rows_512(),
                           coin_rows_256<linked_torus_moves>(), coin_rows_256<table_moves>()};
#else
// statistics_rows_256() is defined only when DUOWALK_VECTORS_512 is too, so naming it here would
// fail to link.
const row_kernels wide{statistics_rows_128(), coin_rows_256<torus_moves>(),
                       coin_rows_256<linked_torus_moves>(), coin_rows_256<table_moves>()};
#endif
#endif

}  // namespace

const row_kernels& row_kernels_in_use() {
#ifdef DUOWALK_VECTORS_512
  // with_512 exists only inside the DUOWALK_WIDE_VECTORS block, so this macro needs that one
  // defined.
  if (vectors_512_in_use()) return with_512;
#endif
#ifdef DUOWALK_WIDE_VECTORS
  if (wide_vectors_in_use()) return wide;
#endif
  return narrow;
}

}  // namespace duowalk
