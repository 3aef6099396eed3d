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
// The spectral observables of instant t from ctx.s1 and rho_c, each from its
// whole-lattice matrix (rho_x, rho_y, the conditional states of
// Entanglement_of_formation, the outcomes of entropy_truncated_measurements)
// one after the other.
void spectral_observables_literal(simulation& ctx, int t);
// Each routine of an instant called in turn, in the walk loop's order.
void record_observables_literal(simulation& ctx, int t);

}  // namespace duowalk
