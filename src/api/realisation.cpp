/*
 * Runs one walk from its seed and moves the outcome into a results::data. The settings go into a
 * simulation, the walk is set up, the callbacks are attached, and only then does it run. The
 * callbacks hold the settings by reference, which is sound because the simulation ends with this
 * call.
 */
#include "api/realisation.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "base/input_error.h"
#include "model/state.h"
#include "walk/creation.h"
#include "walk/results.h"
#include "walk/simulation.h"
#include "walk/step.h"

namespace duowalk {

std::shared_ptr<results::data> run_realisation(const walk& d, const realisation_settings& s) {
  auto sim = std::make_unique<simulation>();
  sim->desc = d;
  sim->options.seed = s.seed;
  sim->options.spectra = s.spectra;
  sim->options.snapshots = s.snapshots;
  sim->options.keep_states = s.keep_states;
  sim->options.marginals = s.marginals;
  sim->options.handed_over_bytes = s.handed_over_bytes;
  sim->options.memory_checked = s.memory_checked;
  sim->rng.seed(s.seed);
  try {
    set_up_walk(*sim);
  } catch (const input_error& e) {
    throw invalid_walk(std::string("walk: ") + e.what());
  }
  sim->console = s.console ? stdout : nullptr;
  sim->notes = s.notes;
  if (s.console_line)
    sim->on_console_line = [&s](const simulation&, int t, bool before) {
      s.console_line(t, before);
    };
  if (s.instant_done || s.snapshot_taken || s.marginals_taken)
    sim->on_instant = [&s](const simulation& ctx, int t) {
      // The snapshot of instant t, kept before t is reported.
      const std::vector<int>& times = ctx.series.snapshot_times;
      // Needs the times in increasing order. With times 0, 5 and 10, t = 5 finds index 1, while t
      // = 7 lands on 10, which differs, so nothing is reported.
      const auto at = std::lower_bound(times.begin(), times.end(), t);
      if (s.snapshot_taken && at != times.end() && *at == t) {
        const std::size_t nodes = static_cast<std::size_t>(ctx.lat.Nodes);
        s.snapshot_taken(t,
                         std::span<const double>(ctx.series.snapshots)
                             .subspan(static_cast<std::size_t>(at - times.begin()) * nodes, nodes));
      }
      if (s.marginals_taken && !ctx.series.P_x.empty()) {
        const std::size_t n1 = static_cast<std::size_t>(ctx.lat.Nodes1D);
        // The marginals are stored as one row of Nodes1D values for each instant, so row t starts
        // at t * Nodes1D.
        const std::size_t row = static_cast<std::size_t>(t) * n1;
        s.marginals_taken(t, std::span<const double>(ctx.series.P_x).subspan(row, n1),
                          std::span<const double>(ctx.series.P_y).subspan(row, n1));
      }
      // Asked last, so the snapshot and marginals of instant t are handed over before a stop takes
      // effect. The exception skips everything after the walk, and no results are returned.
      if (s.instant_done && !s.instant_done(t)) throw interrupted("duowalk: the run was stopped");
    };
  qw_on_plane(*sim);

  auto r = std::make_shared<results::data>();
  r->total_probability = prob_test(sim->s1);
  finish_results(*sim);
  r->lat = sim->lat;
  r->instants = sim->instants;
  r->seeds = {s.seed};
  // The moves empty the simulation's series and distributions, so they come after finish_results,
  // which still works on it.
  r->series = std::move(sim->series);
  r->P_av = std::move(sim->dist.P_av);
  r->P = std::move(sim->dist.P);
  r->state_times = std::move(sim->states.times);
  r->states.reserve(sim->states.amp.size());
  // The amplitudes are converted one by one from the simulation's own complex type to
  // std::complex.
  for (const complex& a : sim->states.amp) r->states.emplace_back(a.re, a.im);
  return r;
}

}  // namespace duowalk
