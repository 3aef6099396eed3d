// One simulation: the walk description it runs, its lattice, its two state
// buffers and tables, the series it records and the engine's caches. Each
// simulation owns all it writes, so several can run in one process at once.
// The routines below the walk take the parts they use, never the whole.
#pragma once

#include <cstdio>
#include <functional>

#include "base/random_stream.h"
#include "coins/coin_tables.h"
#include "model/description.h"
#include "model/lattice.h"
#include "model/run_settings.h"
#include "model/series.h"
#include "model/state.h"
#include "observables/density_matrices.h"
#include "topology/shift_tables.h"
#include "walk/engine.h"

namespace duowalk {

class spectra_pipeline;

struct simulation {
  simulation() = default;
  simulation(const simulation&) = delete;
  simulation& operator=(const simulation&) = delete;

  run_settings options;
  // Progress display hooks, either may be empty: around the console line of
  // every instant (before = true, then false), and after its observables.
  std::function<void(const simulation&, int, bool)> on_console_line;
  std::function<void(const simulation&, int)> on_instant;
  // Where the "step = t" line of every instant goes; nullptr: nowhere.
  std::FILE* console = stdout;
  // Where the run's notes go (a hit with certainty); nullptr: nowhere.
  std::FILE* notes = stderr;

  walk desc;
  random_stream rng;  // every random draw of the walk, in its fixed order
  lattice lat;
  int instants = 0;  // recorded instants: the file's step count plus 1
  int t_counter = 0;
  state s1;  // the current state
  state s2;  // the second buffer of a step, on which the hitting measurement acts
  shift_tables shifts;
  coin_tables coins;
  series_set series;
  joint_distribution dist;
  kept_states states;  // with options.keep_states: at each snapshot instant and the last
  density_matrices dens;
  engine_cache engine;
  // Where the instants' spectra go while the walk loop runs (walk/pipeline.h);
  // nullptr: each instant works out its own at once.
  spectra_pipeline* pipeline = nullptr;
};

}  // namespace duowalk
