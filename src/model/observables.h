// Every series a walk records and every result file it writes, one entry
// each: creation sizes the series from this table, the memory estimate counts
// them, and the result files, their plots and the usage text go through it
// in its order. What each series is computed from is the walk's business
// (walk/observe.cpp, walk/step.cpp); the entry says when it is computed.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "model/description.h"
#include "model/lattice.h"
#include "model/series.h"

namespace duowalk {

// What has the walk compute a series.
enum class observable_switch {
  none,           // every instant
  vn_x,           // S_x
  vn_y,           // S_y
  vn_m_info,      // S_x, S_y and Iv_xy
  q_discord,      // S_x, S_y, Iv_xy and discord
  ent_form,       // E_f
  one_shot_hit,   // one_shot: the targets looked at without projecting them out
  first_passage,  // first_passage (with or without the times): the targets projected out,
                  // the rest renormalised
  hitting_times,  // first_passage_with_hitting_times: first passage, summed into the times
  any_hit,        // any of the three hitting measurements
};

// Whether the walk of d computes the series behind switch s.
bool switched_on(const walk& d, observable_switch s);

struct observable {
  const char* name;                         // the series' name in series_set
  std::vector<double> series_set::*values;  // its values, t = 0 .. steps - 1
  const char* file;                         // its file under Output/; nullptr: kept in memory only
  const char* quantity;                     // what its plot's value axis shows
  const char* unit;                         // the unit of that axis; nullptr: none
  observable_switch when;                   // when the walk computes it
  bool reads_state;                         // computed from the state itself, not only from
                                            // rho_c and the sums of the pass over the nodes
  double initial;                           // its value at an instant it is not computed at
};

// Result files first, in the order they are written and plotted; then the
// series the walk keeps for itself.
inline constexpr observable observables[] = {
    {"S_c", &series_set::S_c, "Von_Newman_entropy of coin state",
     "von Neumann entropy of the coin state S_c", "nats", observable_switch::none, false, 0.0},
    {"H_c", &series_set::H_c, "Shannon_entropy of coin state",
     "Shannon entropy of the coin state H_c", "nats", observable_switch::none, false, 0.0},
    {"mean_x", &series_set::mean_x, "mean_x", "mean position of walker 1", "sites",
     observable_switch::none, false, 0.0},
    {"mean_y", &series_set::mean_y, "mean_y", "mean position of walker 2", "sites",
     observable_switch::none, false, 0.0},
    {"xy_cov", &series_set::xy_cov, "xy_cov", "position covariance", "sites^2",
     observable_switch::none, false, 0.0},
    {"mean_dist", &series_set::mean_dist, "mean_dist", "mean distance |i - j|", "sites",
     observable_switch::none, false, 0.0},
    {"S_x", &series_set::S_x, "S_x", "von Neumann entropy of position of walker 1 S_x", "nats",
     observable_switch::vn_x, true, 0.0},
    {"S_y", &series_set::S_y, "S_y", "von Neumann entropy of position of walker 2 S_y", "nats",
     observable_switch::vn_y, true, 0.0},
    {"H_x", &series_set::H_x, "H_x", "Shannon entropy of position of walker 1 H_x", "bits",
     observable_switch::none, false, 0.0},
    {"H_y", &series_set::H_y, "H_y", "Shannon entropy of position of walker 2 H_y", "bits",
     observable_switch::none, false, 0.0},
    {"E_f", &series_set::E_f, "E_f", "entanglement of formation E_f", "nats",
     observable_switch::ent_form, true, 0.0},
    {"I_xy", &series_set::I_xy, "I_xy", "Shannon mutual information I_xy", "bits",
     observable_switch::none, false, 0.0},
    {"Iv_xy", &series_set::Iv_xy, "Iv_xy", "von Neumann mutual information Iv_xy", "nats",
     observable_switch::vn_m_info, false, 0.0},
    {"H_xy", &series_set::H_xy, "H_xy", "joint Shannon entropy H_xy", "bits",
     observable_switch::none, false, 0.0},
    {"one_shot_prob_hit", &series_set::one_shot_prob_hit, "one Shot probability to hit",
     "one-shot hit probability", nullptr, observable_switch::one_shot_hit, true, 0.0},
    {"av_hitting_time", &series_set::av_hitting_time, "Average hitting time ",
     "average hitting time, sum of t f(t)", "steps", observable_switch::hitting_times, true, 0.0},
    {"first_time_hit", &series_set::first_time_hit, "First time to hit",
     "first-passage hit probability f(t)", nullptr, observable_switch::first_passage, true, 0.0},
    {"concurrent_hit_time", &series_set::concurrent_hit_time, "Concurrence hitting time",
     "cumulative hit probability", nullptr, observable_switch::hitting_times, true, 0.0},
    {"S_y_pi", &series_set::S_y_pi,
     "entropy of truncated measurements for particle 2 given particle 1",
     "conditional entropy S_y_pi", "nats", observable_switch::q_discord, true, 0.0},
    {"quantum_discord", &series_set::quantum_discord, "Quantum Discord", "quantum discord", "nats",
     observable_switch::q_discord, true, 0.0},
    // The probability found on the targets, and what is left of the state
    // after they are projected out (the factor the state is renormalised by).
    {"measure_prob", &series_set::measure_prob, nullptr, nullptr, nullptr,
     observable_switch::any_hit, true, 0.0},
    {"norm_factor", &series_set::norm_factor, nullptr, nullptr, nullptr,
     observable_switch::first_passage, true, 1.0},
};

// What the result files of a walk are made of: its lattice and instants,
// its series, the joint distribution of its last instant and the time
// average of that distribution over every instant.
struct result_set {
  lattice lat;
  int instants = 0;
  const series_set* series = nullptr;
  std::span<const double> P_av;  // the time average, sum over the instants / instants
  std::span<const double> P;
  bool marginals = false;  // the files of marginal_results too
  // The joint distribution of each snapshot instant, [k * Nodes + node] for
  // snapshot_times[k]: the node files snapshots/Probability_Distribution_<t>.
  std::span<const int> snapshot_times;
  std::span<const double> snapshots;
};

// The name of the node file of the snapshot of instant t, in the folder snapshots/.
inline std::string snapshot_file(int t) { return "Probability_Distribution_" + std::to_string(t); }

// The two node files: "%lf %lf %lf \n" per node, walker 1's position, walker
// 2's and the probability there. Written before the series files.
struct node_result {
  const char* file;
  const char* meaning;  // what the probability is, for its picture's title
  std::span<const double> (*values)(const result_set&);
};

inline constexpr node_result node_results[] = {
    {"Average_Probability_Distribution", "time-averaged joint position probability",
     [](const result_set& r) { return r.P_av; }},
    {"Probability_Distribution", "joint position probability at the last instant",
     [](const result_set& r) { return r.P; }},
};

// The files a run writes besides those when asked for (--marginals), after
// them: each walker's distribution at every instant, "%lf %lf %lf \n" per
// instant and position (t, i, the probability), t the slower index; then the
// coincidence probability, a series file. An ensemble's standard errors are
// written for the series alone.
struct marginal_result {
  const char* file;
  const char* name;                         // its name in series_set
  std::vector<double> series_set::*values;  // [t * (2N + 1) + i + N], or [t] for a series
  bool per_position;                        // one value per instant and position
  const char* quantity;  // what its picture shows along the position axis of a distribution,
                         // or along the value axis of a series
};

inline constexpr marginal_result marginal_results[] = {
    {"Marginal_x", "P_x", &series_set::P_x, true, "walker 1's position i"},
    {"Marginal_y", "P_y", &series_set::P_y, true, "walker 2's position j"},
    {"Coincidence_probability", "coincidence", &series_set::coincidence, false,
     "coincidence probability, both walkers on one site"},
};

// How many files a run writes under Output/: the node files and every series
// with a file.
constexpr std::size_t result_file_count() {
  std::size_t n = std::size(node_results);
  for (const observable& o : observables) n += o.file != nullptr ? 1 : 0;
  return n;
}

}  // namespace duowalk
