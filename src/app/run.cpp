#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "app/options.h"
#include "app/processes.h"
#include "app/progress.h"
#include "app/stop_signals.h"
#include "api/result_writing.h"
#include "base/input_error.h"
#include "base/random_stream.h"
#include "base/threads.h"
#include "duowalk/duowalk.h"
#include "io/result_files.h"
#include "io/walk_files.h"
#include "model/lattice.h"
#include "io/template.h"

namespace duowalk {

namespace {

// What the program is doing and what that leaves, for the message of an
// allocation that fails.
const char* activity = "reading the parameter file; nothing was run";

[[noreturn]] void out_of_memory() {
  std::fflush(stdout);
  std::fprintf(stderr, "duowalk: error: out of memory while %s\n", activity);
  std::_Exit(1);
}

// An allocation that fails on a thread of a parallel loop cannot leave the
// loop, nor can a thread that cannot be started (the process's limit of
// threads, ulimit -u, or of memory, ulimit -v, reached): both end the
// program through here, with a message and status 1, not an abort.
[[noreturn]] void on_terminate() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    } catch (const std::system_error& fault) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "duowalk: error: cannot start a thread while %s: %s (the limits of threads, "
                   "ulimit -u, or of memory, ulimit -v; --threads takes fewer)\n",
                   activity, fault.what());
      std::_Exit(1);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int run_main(int argc, char** argv) try {
  std::set_terminate(on_terminate);
  // Under mpirun every rank runs this; rank 0 alone prints and writes.
  process_group& group = processes();
  const bool lead = group.leads();
  command_line cl;
  try {
    cl = parse_command_line(argc, argv);
  } catch (const input_error& e) {
    return group.stop(2, std::string("duowalk: ") + e.what() + "\n" + usage_text());
  }
  if (cl.help) {
    if (lead) std::fputs(usage_text(), stdout);
    return group.stop(0);
  }
  if (cl.version) {
    if (lead) std::printf("duowalk %s\n", version());
    return group.stop(0);
  }
  if (cl.print_template) {
    if (lead) print_template(stdout);
    return group.stop(0);
  }

  // Before anything else (even a parameter file that is refused): a run
  // killed while it put its files into the output folder leaves it mixed no
  // longer than this.
  if (lead) mend_result_folders(cl.output);

  run_options& options = cl.options;
  options.marginals = cl.marginals;
  if (!options.seed) options.seed = fresh_seed();
  if (lead)
    std::fprintf(stderr, "duowalk: seed %u (repeat this run with --seed %u)\n", *options.seed,
                 *options.seed);

  walk w;
  try {
    // --quiet drops the echo alone: the reader's notes and warnings always come.
    w = read_parameters(cl.input, /*echo=*/!cl.quiet && lead, /*notes=*/lead);
  } catch (const invalid_walk& e) {
    return group.stop(2, std::string("duowalk: ") + e.what() + "\n");
  }
  try {
    options.snapshots = snapshot_instants(cl.snapshots, w.steps);
  } catch (const input_error& e) {
    return group.stop(2, std::string("duowalk: ") + e.what() + "\n");
  }
  // With one realisation, and a core the walk leaves free, the snapshots'
  // files and each walker's distribution are written while the walk goes on
  // (on a core the walk's team uses the writer would hold every step up);
  // the snapshots' folder is made now.
  const bool spare_core = options.threads > 0 && options.threads < hardware_threads();
  const bool snapshots = !options.snapshots.empty();
  const bool behind =
      lead && spare_core && options.realisations == 1 && (snapshots || cl.marginals);
  std::string dir_fault = lead ? prepare_output_dir(cl.output) : std::string();
  if (dir_fault.empty() && behind && snapshots)
    dir_fault = prepare_output_dir(folder_name(cl.output, "snapshots"));
  if (!dir_fault.empty())
    return group.stop(1, "duowalk: error: " + dir_fault + "; nothing was run\n");
  if (const std::optional<int> stop = group.go_on(w, options)) return *stop;

  std::optional<walk_files> early;  // its temporaries go unless put in place
  if (behind) {
    early.emplace(cl.output, make_lattice(w.N), w.steps + 1, cl.marginals, snapshots);
    options.handed_over_bytes =
        walk_files::held_bytes(make_lattice(w.N), w.steps + 1, cl.marginals, snapshots);
    if (snapshots)
      options.snapshot_taken = [&early](int t, std::span<const double> P) {
        early->take_snapshot(t, P);
      };
    if (cl.marginals)
      options.marginals_taken = [&early](int t, std::span<const double> x,
                                         std::span<const double> y) {
        early->take_marginals(t, x, y);
      };
  }
  const stop_signals stops;  // SIGINT, SIGTERM: see app/stop_signals.h
  const std::unique_ptr<progress_bar> bar =
      lead ? progress_bar::for_terminal(w, group.realisations_here(options.realisations)) : nullptr;
  options.console = !cl.quiet && lead;
  options.progress = [&bar](int done, int instants) {
    if (bar) bar->instant_done(done, instants);
    return !stop_requested();
  };
  if (bar) options.console_line = [&bar](int, bool before) { bar->console_line(before); };

  int status = 0;
  bool written = false;  // this run's result files are in place
  const auto stopped = [&] {
    return stops.report(written ? "the result files of this run are in " + cl.output + "/"
                                : "the earlier results in " + cl.output + "/ are untouched");
  };
  try {
    activity = "running the walk; nothing was written";
    std::optional<results> ran;
    try {
      ran = group.run(w, options);
    } catch (const interrupted&) {
      throw;
    } catch (const std::exception& e) {
      if (bar) bar->finish();
      return group.failed(e);
    }
    if (!ran) return group.end(0);  // a rank that sent its realisations to rank 0
    const results& r = *ran;
    if (bar) bar->finish();
    std::printf("\n %f \n", r.total_probability());

    activity = "writing the result files; the earlier ones in the output folder are untouched";
    written = write_results(r, cl.output, stop_requested, cl.marginals, early ? &*early : nullptr,
                            cl.png);
    if (!written) status = 1;
    std::fflush(stdout);
    activity = "showing or drawing the result files, which are complete";
    if (w.display) show_results(r, cl.output, stop_requested, cl.marginals);
    if (cl.png && !draw_pictures(r, cl.output, stop_requested, cl.marginals)) status = 1;
  } catch (const interrupted&) {
    if (bar) bar->finish();
    return stopped();
  }
  std::fflush(stdout);
  return group.end(stop_requested() ? stopped() : status);
} catch (const invalid_walk& e) {
  // The run's own size check, which knows the threads and spectra, refused it.
  std::fflush(stdout);
  std::fprintf(stderr, "duowalk: %s\n", e.what());
  return 2;
} catch (const std::bad_alloc&) {
  out_of_memory();
}

}  // namespace duowalk
