// The result files under Output/, as listed in model/observables.h: the node
// files ("%lf %lf %lf \n" per node), then the series files ("%lf %lf \n"
// per instant).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "walk/simulation.h"

namespace duowalk {

// Writes every result file; false when any could not be written completely.
bool plots(simulation& ctx);
bool plot3D(const simulation& ctx, const char* title, std::span<const double> values, int lines);
bool plot2D(const char* title, const std::vector<double>& t, const std::vector<double>& v,
            int lines);

// Creates Output/ when missing and checks that a file can be written in it.
// Returns an empty string on success, else the reason.
std::string prepare_output_dir();

}  // namespace duowalk
