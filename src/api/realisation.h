// One realisation of a walk: set up, walked and its results taken, with the
// seed and the reports of its run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "api/results_data.h"
#include "linalg/entropy_method.h"
#include "model/description.h"

namespace duowalk {

// How one realisation is run: the seed and what it reports.
struct realisation_settings {
  unsigned seed = 0;
  spectra_mode spectra = spectra_mode::qr;
  bool console = false;       // the "step = t" line of every instant on standard output
  std::FILE* notes = stderr;  // where the run's notes go; nullptr: nowhere
  std::function<void(int, bool)> console_line;  // around each such line
  std::function<bool(int)> instant_done;        // after instant t; false stops the run
  std::vector<int> snapshots;                   // the instants whose P is kept, increasing
  std::function<void(int, std::span<const double>)> snapshot_taken;  // as each is complete
  std::function<void(int, std::span<const double>, std::span<const double>)>
      marginals_taken;                  // each instant's rows of P_x and P_y, as recorded
  std::uint64_t handed_over_bytes = 0;  // what those keep, for the memory check
  bool memory_checked = false;          // the ensemble's need was checked as a whole
  bool keep_states = false;             // and the states there and at the last instant
  bool marginals = false;  // each walker's distribution at every instant, and the coincidence
};

// Runs the (checked) walk d once; throws invalid_walk where it cannot be
// set up, interrupted where instant_done stops it.
std::shared_ptr<results::data> run_realisation(const walk& d, const realisation_settings& s);

}  // namespace duowalk
