// Display of every result file of a folder through "gnuplot -persistent",
// one process at a time, and PNG pictures of them for machines without a
// screen.
#pragma once

#include <string>

#include "io/staged_files.h"
#include "model/lattice.h"
#include "model/observables.h"

namespace duowalk {

// Every result file of folder in a window of its own, then the closing line
// with the final state's total probability on standard output. Without a
// screen (DISPLAY and WAYLAND_DISPLAY unset or empty) no gnuplot is started:
// a note on standard error suggests --png instead. stop is asked before each
// window; false when it stopped the display. marginals: the files of
// marginal_results too, after the others (each walker's distribution as a
// carpet, the coincidence probability as a series).
bool show_result_files(const std::string& folder, const lattice& lat, double total_probability,
                       const stop_request& stop = {}, bool marginals = false);
void gnu_plot3D(const lattice& lat, const char* path);
void gnu_plot2D(const char* path);
// Whether a window can be shown: DISPLAY or WAYLAND_DISPLAY names a screen.
bool screen_available();
// Renders every result file of folder to folder/png/<title>.png (with
// r.marginals, those of marginal_results too: Marginal_x and Marginal_y as
// space-time carpets, the position across and the instant upward, and the
// coincidence probability as a series). gnuplot draws
// them under temporary names; once each is checked to be a PNG picture they
// are renamed into place together, so a failure or a stop leaves the earlier
// pictures whole. stop is asked before and after gnuplot runs.
write_outcome draw_result_pictures(const std::string& folder, const result_set& r,
                                   const stop_request& stop = {});

}  // namespace duowalk
