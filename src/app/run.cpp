#include "app/run.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "app/options.h"
#include "app/progress.h"
#include "base/input_error.h"
#include "duowalk/duowalk.h"
#include "io/result_files.h"
#include "io/template.h"

namespace duowalk {

int run_main(int argc, char** argv) {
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

  const std::unique_ptr<progress_bar> bar = progress_bar::for_terminal(w, options.realisations);
  options.console = !cl.quiet;
  if (bar) {
    options.progress = [&bar](int done, int instants) {
      bar->instant_done(done, instants);
      return true;
    };
    options.console_line = [&bar](int, bool before) { bar->console_line(before); };
  }
  const results r = run(w, options);
  if (bar) bar->finish();
  std::printf("\n %f \n", r.total_probability());

  int status = 0;
  if (!write_results(r, cl.output)) status = 1;
  std::fflush(stdout);
  if (w.display) show_results(r, cl.output);
  if (cl.png && !draw_pictures(r, cl.output)) status = 1;
  std::fflush(stdout);
  return status;
}

}  // namespace duowalk
