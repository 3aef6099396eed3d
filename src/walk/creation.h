// The creation of a simulation: its lattice, tables, series and states sized
// and made, and the walk of its description set up in them.
#pragma once

#include <cstdint>

#include "walk/simulation.h"

namespace duowalk {

// Bytes the simulation of a lattice of half-width N with `steps` instants needs.
std::uint64_t context_bytes(long long N, long long steps);

// Throws input_error when a lattice of half-width N with `steps` instants is
// beyond int indexing or needs more than max_bytes of memory (0: more than
// this machine has).
void check_walk_size(long long N, long long steps, std::uint64_t max_bytes);

// Sizes ctx for ctx.lat.N and ctx.steps and creates every array, matrix,
// table and state, all zero; checks the size first (check_walk_size with
// ctx.options.max_bytes), before anything is allocated.
void initialize_global_variables(simulation& ctx);

// The walk of ctx.desc set up in ctx: the lattice and every table created,
// the lines closed into cycles, the broken links, coins and ranges of each
// walker's line, the normalised initial state, and the reflecting ends.
void set_up_walk(simulation& ctx);

}  // namespace duowalk
