#include "duowalk/duowalk.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "api/convert.h"
#include "base/input_error.h"
#include "base/threads.h"
#include "io/gnuplot.h"
#include "io/parameter_text.h"
#include "io/parser.h"
#include "io/result_files.h"
#include "linalg/hermitian_eigen.h"
#include "model/observables.h"
#include "model/state.h"
#include "walk/creation.h"
#include "walk/simulation.h"
#include "walk/step.h"

namespace duowalk {

namespace {

// The description of w as its parameter file gives it: w written as the
// file and read back, so that every value is checked, with the messages of
// the file, and the walk is set up exactly as the file would set it up.
walk_description checked_description(const walk& w) {
  try {
    return read_parameter_text(parameter_text(description_of(w)), "walk",
                               reader_settings{nullptr, nullptr, 0});
  } catch (const input_error& e) {
    throw invalid_walk(e.what());
  }
}

}  // namespace

walk read_parameters(const std::string& path, bool echo) {
  try {
    return walk_of(read_parameter_file(
        path, reader_settings{echo ? stdout : nullptr, echo ? stderr : nullptr, 0}));
  } catch (const input_error& e) {
    throw invalid_walk(e.what());
  }
}

std::string parameter_text(const walk& w) { return parameter_text(description_of(w)); }

// A run's simulation once it has run: its series and distributions, the
// time average made in place; its states and tables are released.
struct results::data {
  std::unique_ptr<simulation> sim;
  double total_probability = 0.0;
};

int results::N() const { return data_->sim->lat.N; }
int results::instants() const { return data_->sim->steps; }
unsigned results::seed() const { return data_->sim->options.seed; }
double results::total_probability() const { return data_->total_probability; }

std::vector<std::string> results::series_names() const {
  std::vector<std::string> names;
  for (const observable& o : observables)
    if (o.file != nullptr) names.emplace_back(o.name);
  return names;
}

std::span<const double> results::series(const std::string& name) const {
  for (const observable& o : observables)
    if (o.file != nullptr && name == o.name) return data_->sim->series.*o.values;
  throw std::out_of_range("duowalk: no series named '" + name + "'");
}

std::span<const double> results::P() const { return data_->sim->dist.P; }
std::span<const double> results::P_av() const { return data_->sim->dist.P_av; }

namespace {

template <class T>
void release(T& v) {
  T().swap(v);
}

// What the results do not need of a simulation that has run.
void release_walk(simulation& s) {
  release(s.s1.amp);
  release(s.s2.amp);
  release(s.shifts.shift_cond);
  release(s.shifts.shift_cond_altered);
  release(s.engine.P_sweep);
}

}  // namespace

results run(const walk& w, const run_options& options) {
  auto sim = std::make_unique<simulation>();
  sim->desc = checked_description(w);
  if (options.spectrum == spectra::exact && !exact_spectra_available())
    throw std::runtime_error("duowalk: exact spectra need LAPACK: " + exact_spectra_fault());
  sim->options.seed = options.seed ? *options.seed : static_cast<unsigned>(std::time(nullptr));
  sim->options.threads = options.threads;
  sim->options.spectra = options.spectrum == spectra::exact ? spectra_mode::exact : spectra_mode::qr;
  set_thread_count(options.threads);
  sim->rng.seed(sim->options.seed);
  try {
    set_up_walk(*sim);
  } catch (const input_error& e) {
    throw invalid_walk(std::string("walk: ") + e.what());
  }
  sim->console = options.console ? stdout : nullptr;
  if (options.console_line)
    sim->on_console_line = [&options](const simulation&, int t, bool before) {
      options.console_line(t, before);
    };
  if (options.progress)
    sim->on_instant = [&options](const simulation& s, int t) {
      if (!options.progress(t + 1, s.steps)) throw interrupted("duowalk: the run was stopped");
    };
  qw_on_plane(*sim);
  sim->on_console_line = nullptr;
  sim->on_instant = nullptr;

  auto d = std::make_shared<results::data>();
  d->total_probability = prob_test(sim->s1);
  finish_results(*sim);
  release_walk(*sim);
  d->sim = std::move(sim);
  return results(std::move(d));
}

namespace {

// The result files' view of a run.
result_set result_view(const results::data& d) {
  const simulation& s = *d.sim;
  return result_set{s.lat, s.steps, &s.series, s.dist.P_av, s.dist.P};
}

}  // namespace

bool write_results(const results& r, const std::string& folder) {
  const std::string fault = prepare_output_dir(folder);
  if (!fault.empty()) {
    std::fprintf(stderr, "duowalk: error: %s\n", fault.c_str());
    return false;
  }
  return write_result_files(folder, result_view(*r.data_));
}

void show_results(const results& r, const std::string& folder) {
  show_result_files(folder, make_lattice(r.N()), r.total_probability());
}

bool draw_pictures(const results& r, const std::string& folder) {
  return draw_result_pictures(folder, result_view(*r.data_));
}

const char* version() { return DUOWALK_VERSION; }

}  // namespace duowalk
