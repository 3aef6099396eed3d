// Reflecting ends: the flip coin (coin_kind::flip) at a walker's two end sites makes
// the walker bounce instead of crossing the closing link.
#pragma once

#include "coins/coin_tables.h"
#include "model/lattice.h"

namespace duowalk {

void reflect_i(const lattice& lat, coin_tables& coins);
void reflect_j(const lattice& lat, coin_tables& coins);

}  // namespace duowalk
