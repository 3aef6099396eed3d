// What a run recorded, as the library keeps it behind duowalk::results: the
// series and distributions of one realisation, or their means over an
// ensemble with the standard errors of the series.
#pragma once

#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "duowalk/duowalk.h"
#include "model/lattice.h"
#include "model/series.h"

namespace duowalk {

struct results::data {
  lattice lat;
  int instants = 0;
  std::vector<unsigned> seeds;
  series_set series;         // the mean over the realisations
  series_set error;          // the standard error of each mean; empty for one realisation
  std::vector<double> P_av;  // the time average
  node_values P;
  double total_probability = 0.0;
  std::vector<results> each;                 // every realisation's own, when kept
  std::vector<int> state_times;              // the instants of the kept states, increasing
  std::vector<std::complex<double>> states;  // 4 (2N + 1)^2 amplitudes for each
  // The parameter text of the walk that run() ran; none for a walk with an
  // initial_state, and for each realisation's own results.
  std::optional<std::string> parameter_text;

  // The public face of d (a nested type may call the private constructor).
  static results wrap(std::shared_ptr<const data> d) { return results(std::move(d)); }
  static const data& of(const results& r) { return *r.data_; }
};

}  // namespace duowalk
