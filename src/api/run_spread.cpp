// Where and how the realisations of a run go: one alone on every thread, or
// an ensemble, side by side or one after the other, handed on in
// realisation order to the process that gathers it.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ensemble.h"
#include "api/ensemble_sums.h"
#include "api/realisation.h"
#include "base/input_error.h"
#include "base/memory_limits.h"
#include "base/random_stream.h"
#include "base/threads.h"
#include "linalg/hermitian_eigen.h"
#include "model/lattice.h"
#include "walk/creation.h"

namespace duowalk {

namespace {

// Realisations of this many joint nodes or fewer run side by side, one per
// thread: their node loops are too short to share among threads. Larger ones
// run one after the other, each on every thread.
constexpr long side_by_side_nodes = 201L * 201L;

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

// The options of a run that the walk's own checks do not cover.
void check_options(const walk& w, const run_options& options) {
  if (options.spectrum == spectra::exact && !exact_spectra_available())
    throw std::runtime_error("duowalk: exact spectra need LAPACK: " + exact_spectra_fault());
  if (options.realisations < 1)
    throw std::invalid_argument("duowalk: the number of realisations must be at least 1");
  for (const int t : options.snapshots)
    if (t < 0 || t > w.steps)
      throw std::invalid_argument("duowalk: snapshot instant " + std::to_string(t) +
                                  " is outside the walk's instants 0.." + std::to_string(w.steps));
  // An ensemble's mean has no state; each realisation's own would be R states kept.
  if (options.states && options.realisations > 1)
    throw std::invalid_argument(
        "duowalk: states are kept for one realisation only, not for an ensemble of " +
        std::to_string(options.realisations));
}

// What every realisation of the run shares.
struct run_plan {
  const walk& d;
  const run_options& options;
  realisation_exchange& where;
  unsigned seed;  // of realisation 0; realisation r has seed + r
  lattice lat;
  int instants;
  realisation_settings settings;
};

run_plan plan_of(const walk& d, const run_options& options, realisation_exchange& where) {
  realisation_settings s;
  s.spectra = options.spectrum == spectra::exact ? spectra_mode::exact : spectra_mode::qr;
  s.snapshots = options.snapshots;
  std::sort(s.snapshots.begin(), s.snapshots.end());
  s.snapshots.erase(std::unique(s.snapshots.begin(), s.snapshots.end()), s.snapshots.end());
  s.keep_states = options.states;
  s.marginals = options.marginals;
  s.notes = options.notes;
  const unsigned seed = options.seed ? *options.seed : fresh_seed();
  return run_plan{d, options, where, seed, make_lattice(d.N), d.steps + 1, s};
}

// Realisation r from another process: it must be one of this walk, with its seed.
std::shared_ptr<results::data> received(run_plan& p, int r, bool wait) {
  std::shared_ptr<results::data> one = p.where.receive(r, wait);
  if (one && (one->lat.N != p.lat.N || one->instants != p.instants || one->seeds.size() != 1 ||
              one->seeds.front() != p.seed + static_cast<unsigned>(r) ||
              one->series.snapshot_times != p.settings.snapshots))
    throw std::runtime_error("duowalk: realisation " + std::to_string(r) +
                             " came from another process with another walk or seed");
  return one;
}

// The results this process gathers, with the parameter text of the walk
// they ran where it has one.
results with_walk_text(std::shared_ptr<results::data> d, const walk& w) {
  if (w.initial_state.empty()) d->parameter_text = parameter_text(w);
  return results::data::wrap(std::move(d));
}

// One realisation, on every thread, with the console lines and the progress
// of its instants; the results where this process gathers them.
std::optional<results> run_alone(run_plan& p) {
  if (!p.where.runs_here(0)) {
    if (!p.where.gathers()) return std::nullopt;
    return with_walk_text(received(p, 0, true), p.d);
  }
  set_thread_count(p.options.threads);
  realisation_settings s = p.settings;
  s.seed = p.seed;
  s.console = p.options.console;
  s.console_line = p.options.console_line;
  s.snapshot_taken = p.options.snapshot_taken;
  s.marginals_taken = p.options.marginals_taken;
  s.handed_over_bytes = p.options.handed_over_bytes;
  s.instant_done = [&p](int t) {
    if (p.options.progress && !p.options.progress(t + 1, p.instants)) return false;
    return !p.where.stop_asked();
  };
  std::shared_ptr<results::data> one = run_realisation(p.d, s);
  if (p.where.gathers()) return with_walk_text(std::move(one), p.d);
  p.where.send(0, *one);
  return std::nullopt;
}

// How many of this process's M realisations run side by side, one per
// thread: small lattices as many as there are threads, as long as they fit
// in memory together (one alone is checked as it is made); else one.
int realisations_at_once(const run_plan& p, int M, int threads) {
  int at_once = p.lat.Nodes <= side_by_side_nodes ? std::max(1, std::min(M, threads)) : 1;
  if (at_once < 2) return at_once;
  run_settings kept;
  kept.snapshots = p.settings.snapshots;
  kept.marginals = p.settings.marginals;
  const memory_need one = walk_memory(p.d.N, p.instants, &p.d, p.settings.spectra, 1, 0,
                                      kept_arrays_of(kept, p.instants));
  const memory_limits limits = this_process_limits();
  while (at_once > 1 &&
         limiting_bound(memory_need{one.resident * static_cast<std::uint64_t>(at_once),
                                    one.mapped * static_cast<std::uint64_t>(at_once)},
                        limits, 0) != memory_bound::none)
    --at_once;
  return at_once;
}

// The realisations of an ensemble as they end, handed on in realisation
// order: one that ends before an earlier one waits for it. The gathering
// process adds its own and takes the others' as they come (waiting for them
// once its own are done); the others send theirs. Called with the lock held.
struct ensemble_hand_on {
  run_plan& p;
  const std::vector<int>& mine;  // this process's realisations, in order
  bool keep_each;
  std::atomic<bool>& stop;
  ensemble_sums sums;
  std::vector<results> each;
  std::vector<std::shared_ptr<results::data>> waiting;  // [k] of mine, ended, not handed on
  std::exception_ptr fault;
  int next_mine = 0;    // the first of mine not yet handed on
  int next_to_add = 0;  // where this process gathers: the first realisation not yet added

  ensemble_hand_on(run_plan& plan, const std::vector<int>& here, bool keep,
                   std::atomic<bool>& stopped)
      : p(plan), mine(here), keep_each(keep), stop(stopped), waiting(here.size()) {}

  void add(std::shared_ptr<results::data> one) {
    sums.add(*one);
    if (keep_each) each.push_back(results::data::wrap(std::move(one)));
  }

  void operator()(bool wait) {
    const int M = static_cast<int>(mine.size());
    const int R = p.options.realisations;
    try {
      if (p.where.gathers()) {
        while (next_to_add < R && !stop) {
          if (next_mine < M && mine[next_mine] == next_to_add) {
            if (!waiting[next_mine]) break;
            add(std::move(waiting[next_mine]));
            waiting[next_mine].reset();
            ++next_mine;
          } else {
            std::shared_ptr<results::data> one = received(p, next_to_add, wait);
            if (!one) break;
            add(std::move(one));
          }
          ++next_to_add;
        }
      } else {
        while (next_mine < M && waiting[next_mine] && !stop) {
          p.where.send(mine[next_mine], *waiting[next_mine]);
          waiting[next_mine].reset();
          ++next_mine;
        }
      }
    } catch (...) {
      if (!fault) fault = std::current_exception();
      stop = true;
    }
  }
};

// An ensemble of R > 1 realisations, realisation r with seed + r: this
// process's side by side or one after the other, the progress counting the
// instants of all of them; the means where this process gathers them.
std::optional<results> run_ensemble(run_plan& p) {
  const int R = p.options.realisations;
  std::vector<int> mine;
  for (int r = 0; r < R; ++r)
    if (p.where.runs_here(r)) mine.push_back(r);
  const int M = static_cast<int>(mine.size());
  const int threads = p.options.threads > 0 ? p.options.threads : default_threads();
  const int at_once = realisations_at_once(p, M, threads);
  set_thread_count(at_once > 1 ? 1 : threads);
  // The whole ensemble's need, checked once before the first realisation:
  // each one's own set-up does not check again (the results held by then
  // would have it refused part way).
  {
    run_settings kept;
    kept.snapshots = p.settings.snapshots;
    kept.marginals = p.settings.marginals;
    const memory_need need = ensemble_memory(p.d.N, p.instants, p.d, p.settings.spectra, at_once,
                                             thread_count(), kept_arrays_of(kept, p.instants),
                                             p.options.keep_each && p.where.gathers() ? R : 0);
    try {
      check_walk_size(p.d.N, p.instants, need, 0);
    } catch (const input_error& e) {
      throw invalid_walk(std::string("walk: ") + e.what());
    }
  }
  std::vector<unsigned> seeds(static_cast<std::size_t>(R));
  for (int r = 0; r < R; ++r) seeds[r] = p.seed + static_cast<unsigned>(r);

  // The caller's progress callback is called by one thread at a time.
  std::mutex reporting;
  long done = 0;
  std::atomic<bool> stop = false;
  const long total = static_cast<long>(M) * p.instants;
  realisation_settings s = p.settings;
  s.memory_checked = true;
  s.instant_done = [&](int) {
    std::lock_guard<std::mutex> lock(reporting);
    ++done;
    if (p.options.progress && !stop &&
        !p.options.progress(static_cast<int>(done), static_cast<int>(total)))
      stop = true;
    if (!stop && p.where.stop_asked()) stop = true;
    return !stop;
  };

  ensemble_hand_on hand_on(p, mine, p.options.keep_each, stop);
  std::mutex faults;
#pragma omp parallel for schedule(dynamic, 1) num_threads(at_once) if (at_once > 1)
  for (int k = 0; k < M; ++k) {
    std::shared_ptr<results::data> one;
    try {
      if (at_once > 1) set_thread_count(1);
      realisation_settings settings = s;
      settings.seed = seeds[mine[k]];
      if (!stop) one = run_realisation(p.d, settings);
    } catch (...) {
      std::lock_guard<std::mutex> lock(faults);
      if (!hand_on.fault) hand_on.fault = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> lock(faults);
    hand_on.waiting[k] = std::move(one);
    hand_on(false);
  }
  // What the other processes ran and this one has not taken yet.
  hand_on(true);
  if (hand_on.fault) std::rethrow_exception(hand_on.fault);
  if (stop) throw interrupted("duowalk: the run was stopped");
  if (!p.where.gathers()) return std::nullopt;
  auto e = ensemble_of(hand_on.sums, p.lat, p.instants, std::move(seeds));
  e->each = std::move(hand_on.each);
  return with_walk_text(std::move(e), p.d);
}

std::optional<results> run_here(const walk& w, const run_options& options,
                                realisation_exchange& where) {
  check(w);
  check_options(w, options);
  run_plan p = plan_of(w, options, where);
  return options.realisations == 1 ? run_alone(p) : run_ensemble(p);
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

}  // namespace duowalk
