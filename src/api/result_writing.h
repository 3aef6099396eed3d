// The result files of a run some of which were written while its walk went on.
#pragma once

#include <functional>
#include <string>

#include "duowalk/duowalk.h"
#include "io/walk_files.h"

namespace duowalk {

// write_results(r, folder, stop, marginals) as the program writes them.
// Where behind (made for folder) is given, it wrote some of r's snapshots and
// marginal files while the walk went on: those are there already, the rest
// is written with the other files. pictures: png/ is drawn after
// (draw_pictures); without, the pictures an earlier run drew there are
// removed with the other leftovers (the library's write_results leaves png/
// alone).
bool write_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals, walk_files* behind, bool pictures);

}  // namespace duowalk
