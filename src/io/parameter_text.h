// A walk description written as a parameter file: the 61 records, each
// its label and numbers and an empty separator line, every number in a form
// the reader reads back to the same bits.
#pragma once

#include <string>

#include "model/description.h"

namespace duowalk {

// Throws std::invalid_argument for a walk with an initial_state, which no
// record holds.
std::string parameter_text(const walk& d);

}  // namespace duowalk
