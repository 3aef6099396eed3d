#include "api/ensemble_sums.h"

#include <cmath>
#include <utility>

#include "model/observables.h"

namespace duowalk {

void ensemble_sums::add(const results::data& d) {
  series.push_back(d.series);
  if (added++ == 0) {
    sum = d.series;
    P_av = d.P_av;
    P.assign(d.P.begin(), d.P.end());
  } else {
    for (const observable& o : observables) {
      std::vector<double>& s = sum.*o.values;
      const std::vector<double>& v = d.series.*o.values;
      for (std::size_t t = 0; t < s.size(); ++t) s[t] += v[t];
    }
    for (std::size_t n = 0; n < P.size(); ++n) P_av[n] += d.P_av[n];
    for (std::size_t n = 0; n < P.size(); ++n) P[n] += d.P[n];
  }
  total_probability += d.total_probability;
}

std::shared_ptr<results::data> ensemble_of(ensemble_sums& e, const lattice& lat, int instants,
                                           std::vector<unsigned> seeds) {
  auto r = std::make_shared<results::data>();
  const double R = static_cast<double>(seeds.size());
  r->lat = lat;
  r->instants = instants;
  r->seeds = std::move(seeds);
  r->series = std::move(e.sum);
  r->error = r->series;
  for (const observable& o : observables) {
    std::vector<double>& mean = r->series.*o.values;
    std::vector<double>& error = r->error.*o.values;
    for (std::size_t t = 0; t < mean.size(); ++t) {
      mean[t] /= R;
      // The sample variance about the mean, over R - 1.
      double squares = 0.0;
      for (const series_set& s : e.series) {
        const double d = (s.*o.values)[t] - mean[t];
        squares += d * d;
      }
      error[t] = std::sqrt(squares / (R - 1.0) / R);
    }
  }
  for (double& p : e.P_av) p /= R;
  r->P_av = std::move(e.P_av);
  r->P = node_values(e.P.size());
  for (std::size_t n = 0; n < e.P.size(); ++n) r->P[n] = e.P[n] / R;
  r->total_probability = e.total_probability / R;
  return r;
}

}  // namespace duowalk
