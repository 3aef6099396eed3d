// The creation routine: sizes the lattice and creates every array, matrix,
// table and state of the context once N, Edges and steps are known.
#pragma once

#include <cstdint>

#include "walk/simulation.h"

namespace duowalk {

// Bytes the context of a lattice of half-width N with `steps` instants needs.
std::uint64_t context_bytes(long long N, long long steps);

// Throws input_error when the lattice or step count is beyond int indexing or
// this machine's memory, before anything is allocated.
void initialize_global_variables(context& ctx);

}  // namespace duowalk
