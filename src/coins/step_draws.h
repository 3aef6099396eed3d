// The random numbers a step draws: one per examined link of each walker's
// line, three per walker with per-step coins, one per interior site (and
// walker, on two lines) for the coin impurities, and three per position
// whose coin is redrawn every step (the kinds whose build draws).
#pragma once

#include "coins/coin_tables.h"
#include "model/description.h"

namespace duowalk {

// Whether any of these draws can change what the walk does: a link or
// impurity rate above zero, per-step coins, or a redrawn coin. Where none
// can, no draw of any step decides anything (a draw r in [0, 1] never falls
// below a rate of zero, and nothing after the walk draws), so the steps
// leave them out; the results are the same to the bit.
bool step_draws_matter(const walk& desc, const coin_tables& coins);

// Whether the coins of a step may differ from those of the step before with
// the same position codes: a coin impurity rate above zero or a coin redrawn
// every step (a kind whose build draws).
bool coins_drawn_per_step(const walk& desc, const coin_tables& coins);

}  // namespace duowalk
