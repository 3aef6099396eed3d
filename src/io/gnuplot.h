// Display of every result file through "gnuplot -persistent", one process at
// a time, and PNG pictures of them for machines without a screen.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

void gnu_plots(simulation& ctx);
void gnu_plot3D(const simulation& ctx, const char* path);
void gnu_plot2D(const char* path);
// Renders every result file to Output/png/<title>.png; false on failure.
bool png_plots(simulation& ctx);

}  // namespace duowalk
