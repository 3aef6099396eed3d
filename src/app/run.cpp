#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "io/gnuplot.h"
#include "io/result_files.h"
#include "walk/simulation.h"
#include "base/input_error.h"
#include "app/options.h"
#include "io/parser.h"
#include "app/progress.h"
#include "io/template.h"
#include "base/threads.h"
#include "model/state.h"
#include "walk/step.h"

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
    std::printf("duowalk %s\n", DUOWALK_VERSION);
    return 0;
  }
  if (cl.print_template) {
    print_template(stdout);
    return 0;
  }

  simulation ctx;
  ctx.options = cl.options;
  set_thread_count(ctx.options.threads);
  if (!cl.seed_given) ctx.options.seed = static_cast<unsigned>(std::time(nullptr));
  ctx.rng.seed(ctx.options.seed);
  std::fprintf(stderr, "duowalk: seed %u (repeat this run with --seed %u)\n", ctx.options.seed,
               ctx.options.seed);

  try {
    parser(ctx);
  } catch (const input_error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "duowalk: %s\n", e.what());
    return 2;
  }
  const std::string dir_fault = prepare_output_dir();
  if (!dir_fault.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "duowalk: error: %s; nothing was run\n", dir_fault.c_str());
    return 1;
  }

  attach_progress(ctx);
  qw_on_plane(ctx);
  finish_progress(ctx);
  std::printf("\n %f \n", prob_test(ctx.s1));

  int status = 0;
  if (!plots(ctx)) status = 1;
  std::fflush(stdout);
  if (ctx.desc.gnu == 1) gnu_plots(ctx);
  if (ctx.options.png && !png_plots(ctx)) status = 1;
  std::fflush(stdout);
  return status;
}

}  // namespace duowalk
