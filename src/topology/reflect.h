// Reflecting ends: the flip coin (code -1) at a walker's two end sites makes
// the walker bounce instead of crossing the closing link.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

void reflect_i(context& ctx);
void reflect_j(context& ctx);

}  // namespace duowalk
