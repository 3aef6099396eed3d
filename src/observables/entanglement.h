// Entanglement of formation of the walkers' positions over the
// eigen-decomposition of the coin state rho_c (natural-log units).
#pragma once

#include "run/context.h"

namespace duowalk {

double Entanglement_of_formation(context& ctx);

}  // namespace duowalk
