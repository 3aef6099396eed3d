// One realisation's results as bytes, for the process that adds an ensemble
// whose realisations ran in other processes: its lattice, instants and seed,
// every series of the observables table, P, P_av and the total probability.
// Numbers are copied bit for bit, so the process that adds them adds exactly
// what the realisation recorded; both ends must be the same build on
// machines of the same byte order (the bytes start with a mark of both).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "api/results_data.h"

namespace duowalk {

std::vector<char> realisation_bytes(const results::data& d);
// Throws std::runtime_error when the bytes are not one realisation's as
// realisation_bytes writes them.
std::shared_ptr<results::data> realisation_from_bytes(std::span<const char> bytes);

}  // namespace duowalk
