// A walk that has run, its result files and pictures into Output/ and shown
// from there, as the program does after the walk.
#pragma once

#include "io/gnuplot.h"
#include "io/result_files.h"
#include "model/state.h"
#include "walk/creation.h"
#include "walk/results.h"

#include <utility>
#include <vector>

namespace duowalk::testing {

// The context of a walk on half-width N with `instants` instants that
// records each walker's distribution and keeps the snapshots of `snapshots`,
// every value zero.
inline void marginal_context(simulation& ctx, int N, int instants, std::vector<int> snapshots) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = instants;
  ctx.options.marginals = true;
  ctx.options.snapshots = std::move(snapshots);
  initialize_global_variables(ctx);
}

// The time average finished, then every result file into Output/; with
// marginals, as --marginals asks, those of marginal_results too.
inline bool plots(simulation& ctx, bool marginals = false) {
  result_set r = finish_results(ctx);
  r.marginals = marginals;
  return write_result_files("Output", r) == write_outcome::written;
}
inline void gnu_plots(simulation& ctx, bool marginals = false) {
  show_result_files("Output", ctx.lat, prob_test(ctx.s1), {}, marginals);
}
inline bool png_plots(simulation& ctx, bool marginals = false) {
  result_set r = results_of(ctx);
  r.marginals = marginals;
  return draw_result_pictures("Output", r) == write_outcome::written;
}

}  // namespace duowalk::testing
