#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <new>

#include "app/options.h"
#include "app/progress.h"
#include "app/stop_signals.h"
#include "base/input_error.h"
#include "duowalk/duowalk.h"
#include "io/result_files.h"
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
// loop and ends the program through here: with the message, not an abort.
[[noreturn]] void on_terminate() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int run_main(int argc, char** argv) try {
  std::set_terminate(on_terminate);
  command_line cl;
  try {
    cl = parse_command_line(argc, argv);
  } catch (const input_error& e) {
    std::fprintf(stderr, "duowalk: %s\n%s", e.what(), usage_text());
    return 2;
  }
  if (cl.help) {
    std::fputs(usage_text(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("duowalk %s\n", version());
    return 0;
  }
  if (cl.print_template) {
    print_template(stdout);
    return 0;
  }

  run_options& options = cl.options;
  if (!options.seed) options.seed = static_cast<unsigned>(std::time(nullptr));
  std::fprintf(stderr, "duowalk: seed %u (repeat this run with --seed %u)\n", *options.seed,
               *options.seed);

  walk w;
  try {
    w = read_parameters(cl.input, /*echo=*/!cl.quiet);
  } catch (const invalid_walk& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "duowalk: %s\n", e.what());
    return 2;
  }
  const std::string dir_fault = prepare_output_dir(cl.output);
  if (!dir_fault.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "duowalk: error: %s; nothing was run\n", dir_fault.c_str());
    return 1;
  }

  const stop_signals stops;  // SIGINT, SIGTERM: see app/stop_signals.h
  const std::unique_ptr<progress_bar> bar = progress_bar::for_terminal(w, options.realisations);
  options.console = !cl.quiet;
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
    const results r = run(w, options);
    if (bar) bar->finish();
    std::printf("\n %f \n", r.total_probability());

    activity = "writing the result files; the earlier ones in the output folder are untouched";
    written = write_results(r, cl.output, stop_requested);
    if (!written) status = 1;
    std::fflush(stdout);
    activity = "showing or drawing the result files, which are complete";
    if (w.display) show_results(r, cl.output, stop_requested);
    if (cl.png && !draw_pictures(r, cl.output, stop_requested)) status = 1;
  } catch (const interrupted&) {
    if (bar) bar->finish();
    return stopped();
  }
  std::fflush(stdout);
  return stop_requested() ? stopped() : status;
} catch (const invalid_walk& e) {
  // The run's own size check, which knows the threads and spectra, refused it.
  std::fflush(stdout);
  std::fprintf(stderr, "duowalk: %s\n", e.what());
  return 2;
} catch (const std::bad_alloc&) {
  out_of_memory();
}

}  // namespace duowalk
