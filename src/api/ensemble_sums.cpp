/*
 * Adds realisations one at a time into running sums, then turns the sums into means and standard
 * errors. The series of each realisation are kept besides, because the errors need deviations from
 * a mean known only at the end. ensemble_of empties the sums as it goes, so it is called once,
 * after the last add, with one seed for each realisation added.
 */
#include "api/ensemble_sums.h"

#include <cmath>
#include <utility>

#include "model/observables.h"

namespace duowalk {

void ensemble_sums::add(const results::data& d) {
  // Kept for the standard errors, which are taken of the series alone.
  series_set& kept = series.emplace_back(d.series);
  for (const marginal_result& m : marginal_results)
    if (m.per_position) kept.*m.values = {};
  kept.snapshots = {};
  // The first realisation is copied and so sets the lengths; later ones are added over those
  // lengths and must match them.
  if (added++ == 0) {
    sum = d.series;
    P_av = d.P_av;
    P.assign(d.P.begin(), d.P.end());
  } else {
    const auto add_to = [](std::vector<double>& s, const std::vector<double>& v) {
      for (std::size_t t = 0; t < s.size(); ++t) s[t] += v[t];
    };
    for (const observable& o : observables) add_to(sum.*o.values, d.series.*o.values);
    for (const marginal_result& m : marginal_results) add_to(sum.*m.values, d.series.*m.values);
    add_to(sum.snapshots, d.series.snapshots);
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
  // Copied to give each error series its length; mean_of then overwrites the values or empties
  // those without an error.
  r->error = r->series;
  // The mean of each value and, for a series, the standard error of its mean.
  const auto mean_of = [&](std::vector<double> series_set::*values, bool with_error) {
    std::vector<double>& mean = r->series.*values;
    std::vector<double>& error = r->error.*values;
    if (!with_error) error = {};
    for (std::size_t t = 0; t < mean.size(); ++t) {
      // The mean must be final before the deviations are taken. For values 1 and 3 it is 2, the
      // squares sum to 2, and the error is sqrt(2 / 1 / 2) = 1. A single realisation would divide
      // zero by zero.
      mean[t] /= R;
      if (!with_error) continue;
      // The sample variance about the mean, over R - 1.
      double squares = 0.0;
      for (const series_set& s : e.series) {
        const double d = (s.*values)[t] - mean[t];
        squares += d * d;
      }
      error[t] = std::sqrt(squares / (R - 1.0) / R);
    }
  };
  for (const observable& o : observables) mean_of(o.values, true);
  for (const marginal_result& m : marginal_results) mean_of(m.values, !m.per_position);
  mean_of(&series_set::snapshots, false);
  for (double& p : e.P_av) p /= R;
  r->P_av = std::move(e.P_av);
  r->P = node_values(e.P.size());
  for (std::size_t n = 0; n < e.P.size(); ++n) r->P[n] = e.P[n] / R;
  r->total_probability = e.total_probability / R;
  return r;
}

}  // namespace duowalk
