// libFuzzer harness of the parameter reader: any bytes must end either in a
// context that is sound or in one input_error with a one-line message. Crashes,
// sanitizer reports, stray exceptions, leaks and runaway memory are findings.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/context.h"
#include "run/input_error.h"
#include "run/parser.h"
#include "walk/state.h"

namespace {

// A context may take at most this much, so that no input can make the reader allocate much.
constexpr std::uint64_t context_cap = 64ull << 20;

// Stops the run as a finding, naming the broken property.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "parser_fuzz: broken property: %s\n", what);
  std::abort();
}

// What every context the reader accepts must satisfy.
void check_context(const duowalk::context& ctx) {
  if (ctx.N < 0 || ctx.Edges != 4 || ctx.steps < 1) broken("sizes");
  if (ctx.Nodes1D != 2 * ctx.N + 1 || ctx.Nodes != ctx.Nodes1D * ctx.Nodes1D) broken("lattice");
  const std::size_t nodes = static_cast<std::size_t>(ctx.Nodes);
  const std::size_t sites = static_cast<std::size_t>(ctx.Nodes1D);
  if (ctx.s1.amp.size() != 4 * nodes || ctx.s2.amp.size() != 4 * nodes) broken("states");
  if (ctx.shift_cond.size() != 8 * nodes || ctx.shift_cond_altered.size() != 8 * nodes)
    broken("shift tables");
  for (std::size_t e = 0; e < ctx.shift_cond.size(); e += 2)
    if (ctx.shift_cond[e] < 0 || ctx.shift_cond[e] >= ctx.Nodes || ctx.shift_cond[e + 1] < 0 ||
        ctx.shift_cond[e + 1] > 3)
      broken("shift destination");
  if (ctx.pos_coin.size() != sites || ctx.pos_coin_altered.size() != sites) broken("coin codes");
  if (ctx.ib.size() != sites || ctx.jb.size() != sites) broken("broken-link marks");
  if (ctx.range1.size() != sites || ctx.range2.size() != sites) broken("angle ranges");
  if (ctx.range1_fixed.size() != (ctx.varying_coin_each_step_1 == 1 ? 1u : 0u) ||
      ctx.range2_fixed.size() != (ctx.varying_coin_each_step_2 == 1 ? 1u : 0u))
    broken("per-step ranges");
  if (ctx.dim < 0 || ctx.i_0.size() != static_cast<std::size_t>(ctx.dim) ||
      ctx.j_0.size() != static_cast<std::size_t>(ctx.dim))
    broken("targets");
  for (int d = 0; d < ctx.dim; ++d)
    if (ctx.i_0[d] < -ctx.N || ctx.i_0[d] > ctx.N || ctx.j_0[d] < -ctx.N || ctx.j_0[d] > ctx.N)
      broken("target position");
  for (auto* s : {&ctx.S_c, &ctx.mean_x, &ctx.norm_factor, &ctx.concurrent_hit_time})
    if (s->size() != static_cast<std::size_t>(ctx.steps)) broken("series");
  // The placed state is normalised: its total is 1 (less when points repeat a slot), never more.
  const double total = duowalk::prob_test(ctx.s1);
  if (!(total >= 0.0 && total <= 1.0 + 1e-9)) broken("initial state norm");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader echoes every record on standard output; keep it out of the fuzzer's way.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    close(null);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  duowalk::context ctx;
  ctx.options.max_bytes = context_cap;
  try {
    duowalk::parse_text(ctx, text, "parse_file.txt");
  } catch (const duowalk::input_error& e) {
    const std::string message = e.what();
    if (message.rfind("parse_file.txt: ", 0) != 0 || message.find('\n') != std::string::npos)
      broken("message");
    return 0;
  }
  check_context(ctx);
  return 0;
}
