// The 22 result files under Output/: two node files ("%lf %lf %lf \n" per
// node) and twenty series files ("%lf %lf \n" per instant).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "walk/simulation.h"

namespace duowalk {

struct result_series {
  const char* title;
  const std::vector<double>* values;
};

// The 20 series files in the order they are written.
std::vector<result_series> series_files(const simulation& ctx);
inline constexpr const char* node_file_titles[2] = {"Average_Probability_Distribution",
                                                    "Probability_Distribution"};

// Writes all 22 files; false when any could not be written completely.
bool plots(simulation& ctx);
bool plot3D(const simulation& ctx, const char* title, std::span<const double> values, int lines);
bool plot2D(const char* title, const std::vector<double>& t, const std::vector<double>& v,
            int lines);

// Creates Output/ when missing and checks that a file can be written in it.
// Returns an empty string on success, else the reason.
std::string prepare_output_dir();

}  // namespace duowalk
