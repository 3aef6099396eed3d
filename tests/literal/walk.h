// The step and the observables of an instant as their plain forms, one
// routine after the other, for the fast forms to be checked against.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

// The literal step: refresh and break links, per-step coins, coin2D, shift
// from cur into buf through shift_cond_altered, then cur = buf.
void step_literal(simulation& ctx, state& cur, state& buf);
// The shift alone: buf[dest(a, k)] = cur[a, k] in node order, later writes winning.
void shift_literal(simulation& ctx, const state& cur, state& buf);
// Each routine of an instant called in turn, in the walk loop's order.
void record_observables_literal(simulation& ctx, int t);

}  // namespace duowalk
