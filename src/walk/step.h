// One evolution step (coin, then shift) and the walk loop that records every
// observable at every instant.
#pragma once

#include "walk/simulation.h"
#include "topology/broken_links.h"

namespace duowalk {

// One step of cur, with buf as second buffer; afterwards cur holds the new
// state (buf's content is scratch).
void step(simulation& ctx, state& cur, state& buf);
// The walk loop's instant t when no measurement comes between the step and
// the instant: step(ctx, ctx.s1, ctx.s2), then record_observables(ctx, t),
// with the same numbers; where the moves stay within one site, each new row
// is observed as soon as the pass has made it final, while it is in cache.
void step_and_record(simulation& ctx, int t);
// The same with the step's broken links drawn already (draw_links).
void step_and_record(simulation& ctx, int t, const step_links& drawn);

void measure_options(simulation& ctx, state& s, int option, int t, int first);
void qw_on_plane(simulation& ctx);

}  // namespace duowalk
