// What an earlier run left in a run's folders that this run does not write:
// realisation-<r>/ beyond the realisations it keeps, ensemble/ when it is no
// ensemble, png/ when it draws no pictures, and snapshots/
// Probability_Distribution_<t> of instants it keeps no snapshot of. Only
// names the program itself writes are touched: a folder that holds anything
// else keeps it (and stays), links are never followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/folders.h"

namespace duowalk {

// What a run writes into one folder of its results.
struct run_layout {
  folder_name folder;
  // The folder of the run itself (not one of its realisations'): the rules
  // of realisation-<r>/, ensemble/ and png/ are for it alone.
  bool whole_run = true;
  int realisations_kept = 0;        // realisation-0/ ... below it
  bool ensemble = false;            // ensemble/ below it
  bool pictures = true;             // png/ below it (drawn after; left alone when true)
  std::vector<int> snapshot_times;  // snapshots/Probability_Distribution_<t>
};

// Whether `name` is one of the folders the program writes results into below
// a folder of results: realisation-<r>, ensemble, snapshots or png.
bool result_folder_name(std::string_view name);

// Removes the leftovers of earlier runs in layout.folder; the paths removed
// ("DIR/realisation-3/", "DIR/snapshots/Probability_Distribution_7").
std::vector<std::string> remove_leftovers(const run_layout& layout);

// "duowalk: note: removed <paths> of an earlier run" on standard error, once,
// when any were removed.
void report_leftovers(const std::vector<std::string>& removed);

}  // namespace duowalk
