#include "duowalk/duowalk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "api/ensemble.h"
#include "api/results_data.h"
#include "base/input_error.h"
#include "base/threads.h"
#include "io/gnuplot.h"
#include "io/parameter_text.h"
#include "io/parser.h"
#include "io/result_files.h"
#include "walk/results.h"
#include "linalg/hermitian_eigen.h"
#include "model/observables.h"
#include "model/state.h"
#include "walk/creation.h"
#include "walk/simulation.h"
#include "walk/step.h"

namespace duowalk {

void check(const walk& w) {
  try {
    check_walk(w, "walk", walk_size_check(0));
  } catch (const input_error& e) {
    throw invalid_walk(e.what());
  }
}

walk read_parameters(const std::string& path, bool echo) {
  try {
    return read_parameter_file(
        path, reader_settings{echo ? stdout : nullptr, echo ? stderr : nullptr, walk_size_check(0)});
  } catch (const input_error& e) {
    throw invalid_walk(e.what());
  }
}

int results::N() const { return data_->lat.N; }
int results::instants() const { return data_->instants; }
unsigned results::seed() const { return data_->seeds.front(); }
int results::realisations() const { return static_cast<int>(data_->seeds.size()); }
const std::vector<unsigned>& results::seeds() const { return data_->seeds; }
double results::total_probability() const { return data_->total_probability; }
const std::vector<results>& results::each() const { return data_->each; }

std::vector<std::string> results::series_names() const {
  std::vector<std::string> names;
  for (const observable& o : observables)
    if (o.file != nullptr) names.emplace_back(o.name);
  return names;
}

namespace {

const observable& series_entry(const std::string& name) {
  for (const observable& o : observables)
    if (o.file != nullptr && name == o.name) return o;
  throw std::out_of_range("duowalk: no series named '" + name + "'");
}

}  // namespace

std::span<const double> results::series(const std::string& name) const {
  return data_->series.*series_entry(name).values;
}

std::span<const double> results::standard_error(const std::string& name) const {
  const observable& o = series_entry(name);
  if (realisations() < 2) throw std::logic_error("duowalk: one realisation has no standard error");
  return data_->error.*o.values;
}

std::span<const double> results::P() const { return data_->P; }
std::span<const double> results::P_av() const { return data_->P_av; }

namespace {

// How one realisation is run: the seed and what it reports.
struct realisation_settings {
  unsigned seed = 0;
  spectra_mode spectra = spectra_mode::qr;
  bool console = false;
  std::function<void(int, bool)> console_line;
  std::function<bool(int)> instant_done;  // after instant t; false stops the run
};

std::shared_ptr<results::data> run_one(const walk& d, const realisation_settings& s) {
  auto sim = std::make_unique<simulation>();
  sim->desc = d;
  sim->options.seed = s.seed;
  sim->options.spectra = s.spectra;
  sim->rng.seed(s.seed);
  try {
    set_up_walk(*sim);
  } catch (const input_error& e) {
    throw invalid_walk(std::string("walk: ") + e.what());
  }
  sim->console = s.console ? stdout : nullptr;
  if (s.console_line)
    sim->on_console_line = [&s](const simulation&, int t, bool before) { s.console_line(t, before); };
  if (s.instant_done)
    sim->on_instant = [&s](const simulation&, int t) {
      if (!s.instant_done(t)) throw interrupted("duowalk: the run was stopped");
    };
  qw_on_plane(*sim);

  auto r = std::make_shared<results::data>();
  r->total_probability = prob_test(sim->s1);
  finish_results(*sim);
  r->lat = sim->lat;
  r->instants = sim->steps;
  r->seeds = {s.seed};
  r->series = std::move(sim->series);
  r->P_av = std::move(sim->dist.P_av);
  r->P = std::move(sim->dist.P);
  return r;
}

// Realisations of this many joint nodes or fewer run side by side, one per
// thread: their node loops are too short to share among threads. Larger ones
// run one after the other, each on every thread.
constexpr long side_by_side_nodes = 201L * 201L;

// The ensemble's sums, taken in realisation order whatever order the
// realisations end in, so that the means are the same for every thread count.
struct ensemble_sums {
  int added = 0;
  std::vector<series_set> series;  // [r], for the standard errors
  series_set sum;
  std::vector<double> P_av, P;
  double total_probability = 0.0;

  void add(const results::data& d) {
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
};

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

}  // namespace

namespace {

// Every realisation runs in this process, which gathers them.
class local_exchange final : public realisation_exchange {
 public:
  bool runs_here(int) const override { return true; }
  bool gathers() const override { return true; }
  void send(int, const results::data&) override {}
  std::shared_ptr<results::data> receive(int, bool) override {
    throw std::logic_error("duowalk: every realisation runs here");
  }
  bool stop_asked() override { return false; }
  void finish(std::exception_ptr) override {}
};

std::optional<results> run_here(const walk& w, const run_options& options,
                                realisation_exchange& where) {
  check(w);
  const walk& d = w;
  if (options.spectrum == spectra::exact && !exact_spectra_available())
    throw std::runtime_error("duowalk: exact spectra need LAPACK: " + exact_spectra_fault());
  if (options.realisations < 1)
    throw std::invalid_argument("duowalk: the number of realisations must be at least 1");
  const unsigned seed = options.seed ? *options.seed : static_cast<unsigned>(std::time(nullptr));
  realisation_settings s;
  s.spectra = options.spectrum == spectra::exact ? spectra_mode::exact : spectra_mode::qr;
  const int R = options.realisations;
  const lattice lat = make_lattice(d.N);
  const int instants = d.steps + 1;
  const bool gathers = where.gathers();

  // A realisation from another process must be one of this walk, with its seed.
  auto received = [&](int r, bool wait) {
    std::shared_ptr<results::data> one = where.receive(r, wait);
    if (one && (one->lat.N != lat.N || one->instants != instants || one->seeds.size() != 1 ||
        one->seeds.front() != seed + static_cast<unsigned>(r)))
      throw std::runtime_error("duowalk: realisation " + std::to_string(r) +
                               " came from another process with another walk or seed");
    return one;
  };

  if (R == 1) {
    if (!where.runs_here(0)) {
      if (!gathers) return std::nullopt;
      return results::data::wrap(received(0, true));
    }
    set_thread_count(options.threads);
    s.seed = seed;
    s.console = options.console;
    s.console_line = options.console_line;
    s.instant_done = [&options, &where, instants](int t) {
      if (options.progress && !options.progress(t + 1, instants)) return false;
      return !where.stop_asked();
    };
    std::shared_ptr<results::data> one = run_one(d, s);
    if (gathers) return results::data::wrap(std::move(one));
    where.send(0, *one);
    return std::nullopt;
  }

  // This process's realisations, in order.
  std::vector<int> mine;
  for (int r = 0; r < R; ++r)
    if (where.runs_here(r)) mine.push_back(r);
  const int M = static_cast<int>(mine.size());

  const int threads = options.threads > 0 ? options.threads : hardware_threads();
  int at_once = lat.Nodes <= side_by_side_nodes ? std::max(1, std::min(M, threads)) : 1;
  if (at_once > 1) {
    // The realisations side by side must fit together, as one run must alone:
    // fewer at once where they do not (one alone is checked as it is made).
    const memory_need one = walk_memory(d.N, instants, &d, s.spectra, 1);
    const memory_limits limits = this_process_limits();
    while (at_once > 1 &&
           limiting_bound(memory_need{one.resident * static_cast<std::uint64_t>(at_once),
                                      one.mapped * static_cast<std::uint64_t>(at_once)},
                          limits, 0) != memory_bound::none)
      --at_once;
  }
  set_thread_count(at_once > 1 ? 1 : threads);
  std::vector<unsigned> seeds(static_cast<std::size_t>(R));
  for (int r = 0; r < R; ++r) seeds[r] = seed + static_cast<unsigned>(r);

  // Progress counts the instants of every realisation of this process; the
  // caller's callback is called by one thread at a time.
  std::mutex reporting;
  long done = 0;
  std::atomic<bool> stop = false;
  const long total = static_cast<long>(M) * instants;
  s.instant_done = [&](int) {
    std::lock_guard<std::mutex> lock(reporting);
    ++done;
    if (options.progress && !stop && !options.progress(static_cast<int>(done), static_cast<int>(total)))
      stop = true;
    if (!stop && where.stop_asked()) stop = true;
    return !stop;
  };

  ensemble_sums sums;
  std::vector<results> each;
  std::exception_ptr fault;
  std::mutex faults;
  int next_mine = 0;    // the first of mine not yet handed on
  int next_to_add = 0;  // where this process gathers: the first realisation not yet added
  std::vector<std::shared_ptr<results::data>> waiting(static_cast<std::size_t>(M));
  auto add = [&](std::shared_ptr<results::data> one) {
    sums.add(*one);
    if (options.keep_each) each.push_back(results::data::wrap(std::move(one)));
  };
  // Hands on what is ready, in realisation order: a realisation that ends
  // before an earlier one waits for it. The gathering process adds its own
  // and takes the others' as they come (waiting for them once its own are
  // done); the others send theirs. Called with `faults` held.
  auto hand_on = [&](bool wait) {
    try {
      if (gathers) {
        while (next_to_add < R && !stop) {
          if (next_mine < M && mine[next_mine] == next_to_add) {
            if (!waiting[next_mine]) break;
            add(std::move(waiting[next_mine]));
            waiting[next_mine].reset();
            ++next_mine;
          } else {
            std::shared_ptr<results::data> one = received(next_to_add, wait);
            if (!one) break;
            add(std::move(one));
          }
          ++next_to_add;
        }
      } else {
        while (next_mine < M && waiting[next_mine] && !stop) {
          where.send(mine[next_mine], *waiting[next_mine]);
          waiting[next_mine].reset();
          ++next_mine;
        }
      }
    } catch (...) {
      if (!fault) fault = std::current_exception();
      stop = true;
    }
  };
#pragma omp parallel for schedule(dynamic, 1) num_threads(at_once) if (at_once > 1)
  for (int k = 0; k < M; ++k) {
    std::shared_ptr<results::data> one;
    try {
      if (at_once > 1) set_thread_count(1);
      realisation_settings settings = s;
      settings.seed = seeds[mine[k]];
      if (!stop) one = run_one(d, settings);
    } catch (...) {
      std::lock_guard<std::mutex> lock(faults);
      if (!fault) fault = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> lock(faults);
    waiting[k] = std::move(one);
    hand_on(false);
  }
  // What the other processes ran and this one has not taken yet.
  hand_on(true);
  if (fault) std::rethrow_exception(fault);
  if (stop) throw interrupted("duowalk: the run was stopped");
  if (!gathers) return std::nullopt;
  auto e = ensemble_of(sums, lat, instants, std::move(seeds));
  e->each = std::move(each);
  return results::data::wrap(std::move(e));
}

}  // namespace

std::optional<results> run_spread(const walk& w, const run_options& options,
                                  realisation_exchange& where) {
  std::optional<results> r;
  try {
    r = run_here(w, options, where);
  } catch (...) {
    where.finish(std::current_exception());
    throw;
  }
  where.finish(nullptr);
  return r;
}

results run(const walk& w, const run_options& options) {
  local_exchange here;
  return *run_spread(w, options, here);
}

namespace {

// The result files' view of a run.
result_set result_view(const results::data& d) {
  return result_set{d.lat, d.instants, &d.series, d.P_av, d.P};
}

}  // namespace

bool write_results(const results& r, const std::string& folder,
                   const std::function<bool()>& stop) {
  const std::string fault = prepare_output_dir(folder);
  if (!fault.empty()) {
    std::fprintf(stderr, "duowalk: error: %s\n", fault.c_str());
    return false;
  }
  // Every folder's files are written and flushed first, and only then all
  // are renamed into place, so that no folder is replaced unless all can be.
  result_folders out;
  // The files of one results (and of its ensemble and realisations) staged in out.
  const std::function<write_outcome(const results&, const std::string&)> stage =
      [&](const results& one, const std::string& into) {
        const results::data& d = *one.data_;
        write_outcome outcome = out.add(into, result_view(d), stop);
        if (outcome != write_outcome::written) return outcome;
        std::vector<std::string> folders;
        if (d.seeds.size() > 1) folders.push_back(into + "/ensemble");
        for (std::size_t k = 0; k < d.each.size(); ++k)
          folders.push_back(into + "/realisation-" + std::to_string(k));
        for (std::size_t f = 0; f < folders.size(); ++f) {
          const std::string sub_fault = prepare_output_dir(folders[f]);
          if (!sub_fault.empty()) {
            std::fprintf(stderr, "duowalk: error: %s\n", sub_fault.c_str());
            return write_outcome::failed;
          }
          // The ensemble's own files: the standard error of every series and the seeds.
          outcome = d.seeds.size() > 1 && f == 0
                        ? out.add_ensemble(folders[f], d.error, d.instants, d.seeds, stop)
                        : stage(d.each[f - (d.seeds.size() > 1 ? 1 : 0)], folders[f]);
          if (outcome != write_outcome::written) return outcome;
        }
        return write_outcome::written;
      };
  const write_outcome outcome = stage(r, folder);
  if (outcome == write_outcome::stopped)
    throw interrupted("duowalk: the writing was stopped; no result file was replaced");
  return outcome == write_outcome::written && out.put_in_place() == write_outcome::written;
}

void show_results(const results& r, const std::string& folder,
                  const std::function<bool()>& stop) {
  if (!show_result_files(folder, make_lattice(r.N()), r.total_probability(), stop))
    throw interrupted("duowalk: the display was stopped");
}

bool draw_pictures(const results& r, const std::string& folder,
                   const std::function<bool()>& stop) {
  const write_outcome outcome = draw_result_pictures(folder, result_view(*r.data_), stop);
  if (outcome == write_outcome::stopped)
    throw interrupted("duowalk: the drawing was stopped; no picture was replaced");
  return outcome == write_outcome::written;
}

const char* version() { return DUOWALK_VERSION; }

}  // namespace duowalk
