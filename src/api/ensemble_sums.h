// The sums of an ensemble's realisations, added in realisation order
// whatever order the realisations end in, so that the means and their
// standard errors are the same bits for every thread and process count.
#pragma once

#include <memory>
#include <vector>

#include "api/results_data.h"
#include "model/lattice.h"
#include "model/series.h"

namespace duowalk {

struct ensemble_sums {
  int added = 0;
  std::vector<series_set> series;  // [r], for the standard errors
  series_set sum;
  std::vector<double> P_av, P;
  double total_probability = 0.0;

  // Realisation `added` (the next in order).
  void add(const results::data& d);
};

// The means over the realisations added, and the standard error of every
// series' mean (the sample standard deviation over sqrt R).
std::shared_ptr<results::data> ensemble_of(ensemble_sums& e, const lattice& lat, int instants,
                                           std::vector<unsigned> seeds);

}  // namespace duowalk
