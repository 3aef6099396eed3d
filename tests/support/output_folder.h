// A walk that has run, its result files and pictures into Output/ and shown
// from there, as the program does after the walk.
#pragma once

#include "io/gnuplot.h"
#include "io/result_files.h"
#include "model/state.h"
#include "walk/results.h"

namespace duowalk::testing {

// The time average finished, then every result file into Output/.
inline bool plots(simulation& ctx) {
  return write_result_files("Output", finish_results(ctx)) == write_outcome::written;
}
inline void gnu_plots(simulation& ctx) { show_result_files("Output", ctx.lat, prob_test(ctx.s1)); }
inline bool png_plots(simulation& ctx) {
  return draw_result_pictures("Output", results_of(ctx)) == write_outcome::written;
}

}  // namespace duowalk::testing
