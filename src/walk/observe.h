// The observables of one instant, recorded from ctx.s1 into the per-step
// series at index t.
#pragma once

#include "run/context.h"

namespace duowalk {

// Fast form: the position statistics, the time average and the coin state
// from one pass over the state, in row blocks summed in a fixed order (the
// result does not depend on the number of threads); then the switched
// spectral observables.
void record_observables(context& ctx, int t);
// The literal form: each routine called in turn, in the walk loop's order.
void record_observables_literal(context& ctx, int t);

}  // namespace duowalk
