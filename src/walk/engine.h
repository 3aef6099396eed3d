// What the step and the sweep keep from one step to the next for speed
// alone: none of it changes a number.
#pragma once

#include <memory>
#include <vector>

namespace duowalk {

struct kernel_coins;  // walk/kernels/coin_rows.h

// Steps the walk loop makes in one sweep over a state that fills the torus.
inline constexpr int default_steps_per_sweep = 8;

struct engine_cache {
  // The most steps the walk loop makes in one sweep over the rows, where
  // the walk allows it (see walk/sweep.h); 1 makes every step a sweep of
  // its own.
  int steps_per_sweep = default_steps_per_sweep;
  // P of the rows of the few blocks of walker 2's marginal that a sweep's
  // instants but its last (whose P goes to P) sum only once all their rows
  // are observed: those at the seams between the threads' runs.
  std::vector<double> P_seam_rows;
  // Seconds per row each thread of the last such sweep took on its own run
  // of rows (by thread number): the next sweep gives the faster threads
  // longer runs. Timings decide only who makes which rows, never a number.
  std::vector<double> sweep_row_seconds;
  // The seconds each thread then took on its seam, which its next run
  // makes room for.
  std::vector<double> sweep_seam_seconds;
  // The first rows of the threads' runs of every sweep (and the lattice's
  // row count after the last), where a caller fixes them: tests place the
  // seams at chosen rows so. A layout of more runs than the sweep's threads,
  // or with a run shorter than 2k + 2 rows (k the sweep's steps), is refused
  // with std::logic_error; empty, the runs go by speed.
  std::vector<int> sweep_runs;
  // The same for the last step that observed its rows as it made them.
  std::vector<double> step_row_seconds;
  // The most instants the spectra pipeline holds (walk/pipeline.h),
  // as the memory check allows.
  int spectra_queue = 1;
  // The coins of the last build in the layout of the step's kernel, made by
  // the first step that reads them (walk/coin_shift.cpp).
  std::shared_ptr<const kernel_coins> coin_layout;
};

}  // namespace duowalk
