// How a walk is run, beside what it is: settings of the command line or of
// the library's caller, not of the parameter file.
#pragma once

#include <cstdint>
#include <vector>

#include "linalg/entropy_method.h"

namespace duowalk {

struct run_settings {
  unsigned seed = 0;
  int threads = 0;  // 0: default_threads(), the free processors
  spectra_mode spectra = spectra_mode::qr;
  bool png = false;
  // Largest walk the creation routine may build, in bytes; 0: this machine's physical memory.
  std::uint64_t max_bytes = 0;
  // The instants whose joint distribution is kept (increasing, each once,
  // within 0..steps), and whether the state's amplitudes are kept at each of
  // them and at the last instant.
  std::vector<int> snapshots;
  bool keep_states = false;
  // Record each walker's distribution at every instant and the coincidence
  // probability (series_set::P_x, P_y, coincidence).
  bool marginals = false;
  // What a writer behind the walk holds of what the walk hands over to it
  // (copies of snapshots and of each walker's distribution), in bytes.
  std::uint64_t handed_over_bytes = 0;
  // The run checked the memory of all its realisations at once before the
  // first (an ensemble's): each one's set-up does not check it again.
  bool memory_checked = false;
};

}  // namespace duowalk
