// A one-line progress bar on standard error, redrawn in place, for runs at a
// terminal; nothing at all when standard error is not a terminal.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

// Installs the progress display as ctx.on_instant when stderr is a terminal.
void attach_progress(simulation& ctx);
// Ends the progress line (clears it) if one was drawn.
void finish_progress(simulation& ctx);

}  // namespace duowalk
