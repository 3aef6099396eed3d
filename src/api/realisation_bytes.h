// A run's results as bytes: one realisation's, for the process that adds an
// ensemble whose realisations ran in other processes, or any results whole,
// for Python's pickles and saves. They hold the lattice, instants and every
// seed, every series of the observables table with the marginals, P, P_av,
// the snapshots and the total probability, and, where the results have
// them, the standard error of every series, the kept states, the walk's
// parameter text and each realisation's own results (in the same form).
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
// Throws std::runtime_error when the bytes are not results as
// realisation_bytes writes them.
std::shared_ptr<results::data> realisation_from_bytes(std::span<const char> bytes);

}  // namespace duowalk
