// A walk that has run, its result files and pictures into Output/ and shown
// from there, as the program does after the walk.
#pragma once

#include "io/gnuplot.h"
#include "io/result_files.h"
#include "model/state.h"
#include "walk/results.h"

namespace duowalk::testing {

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
