// The results of a walk that has run: its series, the joint distribution of
// its last instant and the time average of the distribution, as the result
// files take them.
#pragma once

#include "model/observables.h"
#include "walk/simulation.h"

namespace duowalk {

// The results as they stand (P_av still the sum over the instants).
result_set results_of(const simulation& ctx);
// The same once the sum P_av has become the time average, in place.
result_set finish_results(simulation& ctx);

}  // namespace duowalk
