// Display of every result file of a folder through "gnuplot -persistent",
// one process at a time, and PNG pictures of them for machines without a
// screen.
#pragma once

#include <string>

#include "model/lattice.h"
#include "model/observables.h"
#include "walk/simulation.h"

namespace duowalk {

// Every result file of folder in a window of its own, then the closing line
// with the final state's total probability on standard output.
void show_result_files(const std::string& folder, const lattice& lat, double total_probability);
void gnu_plot3D(const lattice& lat, const char* path);
void gnu_plot2D(const char* path);
// Renders every result file of folder to folder/png/<title>.png; false on failure.
bool draw_result_pictures(const std::string& folder, const result_set& r);

// The same for a walk that has run, its files in Output/ (plots).
void gnu_plots(simulation& ctx);
bool png_plots(simulation& ctx);

}  // namespace duowalk
