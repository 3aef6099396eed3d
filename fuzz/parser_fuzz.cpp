// libFuzzer harness of the parameter reader: any bytes must end either in a
// simulation that is sound (and, on a small lattice, walks a few steps) or in one
// input_error with a one-line message. Crashes, sanitizer reports, stray
// exceptions, leaks and runaway memory are findings.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "walk/simulation.h"
#include "base/input_error.h"
#include "io/parser.h"
#include "base/threads.h"
#include "io/parameter_text.h"
#include "topology/shift_table.h"
#include "model/state.h"
#include "walk/creation.h"
#include "walk/step.h"

namespace {

// A simulation may take at most this much, so that no input can make the reader allocate much.
constexpr std::uint64_t context_cap = 64ull << 20;
// Accepted contexts of at most this half-width are walked for at most this many instants.
constexpr int walk_max_N = 6;
constexpr int walk_max_instants = 5;

// Stops the run as a finding, naming the broken property.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "parser_fuzz: broken property: %s\n", what);
  std::abort();
}

// What every simulation the reader accepts must satisfy.
void check_context(duowalk::simulation& ctx) {
  if (ctx.lat.N < 0 || ctx.lat.Edges != 4 || ctx.instants < 1) broken("sizes");
  if (ctx.lat.Nodes1D != 2 * ctx.lat.N + 1 || ctx.lat.Nodes != ctx.lat.Nodes1D * ctx.lat.Nodes1D)
    broken("lattice");
  const std::size_t nodes = static_cast<std::size_t>(ctx.lat.Nodes);
  const std::size_t sites = static_cast<std::size_t>(ctx.lat.Nodes1D);
  if (ctx.s1.amp.size() != 4 * nodes || ctx.s2.amp.size() != 4 * nodes) broken("states");
  if (ctx.shifts.shift_cond.size() != 8 * nodes ||
      ctx.shifts.shift_cond_altered.size() != 8 * nodes)
    broken("shift tables");
  const duowalk::shift_table& table = duowalk::written_shift_cond(ctx.lat, ctx.shifts);
  for (std::size_t e = 0; e < table.size(); e += 2)
    if (table[e] < 0 || table[e] >= ctx.lat.Nodes || table[e + 1] < 0 || table[e + 1] > 3)
      broken("shift destination");
  if (ctx.coins.pos_coin.size() != sites || ctx.coins.pos_coin_altered.size() != sites)
    broken("coin codes");
  if (ctx.shifts.ib.size() != sites || ctx.shifts.jb.size() != sites) broken("broken-link marks");
  if (ctx.coins.range1.size() != sites || ctx.coins.range2.size() != sites) broken("angle ranges");
  if (ctx.coins.range1_fixed.size() != (ctx.desc.walker1.per_step_coin ? 1u : 0u) ||
      ctx.coins.range2_fixed.size() != (ctx.desc.walker2.per_step_coin ? 1u : 0u))
    broken("per-step ranges");
  for (const duowalk::target& k : ctx.desc.targets)
    if (k.i < -ctx.lat.N || k.i > ctx.lat.N || k.j < -ctx.lat.N || k.j > ctx.lat.N)
      broken("target position");
  // The description written back as a file reads as the same description.
  const std::string text = duowalk::parameter_text(ctx.desc);
  const duowalk::walk again = duowalk::read_parameter_text(
      text, "again", {nullptr, nullptr, duowalk::walk_size_check(context_cap)});
  if (duowalk::parameter_text(again) != text) broken("description written and read back");
  for (auto* s : {&ctx.series.S_c, &ctx.series.mean_x, &ctx.series.norm_factor,
                  &ctx.series.concurrent_hit_time})
    if (s->size() != static_cast<std::size_t>(ctx.instants)) broken("series");
  // The placed state is normalised: its total is 1 (less when points repeat a slot), never more.
  const double total = duowalk::prob_test(ctx.s1);
  if (!(total >= 0.0 && total <= 1.0 + 1e-9)) broken("initial state norm");
}

}  // namespace

// Record-aware mutation: most random byte edits break one of the first records
// and never reach the later ones, so half of the mutations keep the file's
// shape and change one record line's numbers or the line structure instead.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  static const char* const values[] = {
      "0",           "1",           "-1",        "2",     "3",     "4",          "5",
      "-2",          "6",           "0.5",       "2.9",   "-1.7",  "-0",         "1e-5",
      "100",         "234",         "23169",     "23170", "1e9",   "2147483647", "2147483648",
      "-2147483648", "-2147483649", "1e154",     "1e308", "1e999", "3.3e-162",   "1e-170",
      "1e-320",      "4.9e-324",    "0x1p-1074", "nan",   "inf",   "1.2.3"};
  std::minstd_rand rng(seed);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  if (size == 0 || pick(2) == 0) return LLVMFuzzerMutate(data, size, max_size);

  std::vector<std::string> lines;  // each with its line feed, if it had one
  std::size_t start = 0;
  while (start < size) {
    const std::uint8_t* lf =
        static_cast<const std::uint8_t*>(std::memchr(data + start, '\n', size - start));
    const std::size_t end = lf ? static_cast<std::size_t>(lf - data) + 1 : size;
    lines.emplace_back(reinterpret_cast<const char*>(data + start), end - start);
    start = end;
  }
  const std::size_t at = pick(lines.size());
  std::string line = lines[at];
  const bool has_lf = !line.empty() && line.back() == '\n';
  if (has_lf) line.pop_back();
  const char* value = values[pick(sizeof values / sizeof values[0])];
  const std::size_t op = pick(6);
  switch (op) {
    case 0: {  // replace one number of the line
      std::vector<std::size_t> starts;
      for (std::size_t i = 1; i < line.size(); ++i)
        if (line[i - 1] == ' ' && line[i] != ' ') starts.push_back(i);
      if (starts.empty()) {
        line += std::string(" ") + value;
        break;
      }
      const std::size_t b = starts[pick(starts.size())];
      std::size_t e = line.find(' ', b);
      if (e == std::string::npos) e = line.size();
      line.replace(b, e - b, value);
      break;
    }
    case 1:  // one number more
      line += std::string(" ") + value;
      break;
    case 2: {  // one number less
      const std::size_t b = line.rfind(' ');
      if (b != std::string::npos) line.erase(b);
      break;
    }
    case 5: {  // the line's numbers repeated, to make long lines
      const std::size_t b = line.find(' ');
      if (b != std::string::npos) line += line.substr(b);
      break;
    }
    default: break;
  }
  if (has_lf) line += '\n';
  lines[at] = line;
  if (op == 3) {  // a line more: an empty one or a copy of this one
    const std::string extra = pick(2) ? std::string("\n") : line;
    lines.insert(lines.begin() + static_cast<long>(pick(lines.size() + 1)), extra);
  }
  if (op == 4) lines.erase(lines.begin() + static_cast<long>(at));
  std::string text;
  for (const std::string& l : lines) text += l;
  if (text.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader echoes every record on standard output; keep it out of the fuzzer's way.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    close(null);
  }
  duowalk::set_thread_count(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  duowalk::simulation ctx;
  ctx.options.max_bytes = context_cap;
  try {
    // As the program reads it: echoed, noted, its size checked, then set up.
    ctx.desc = duowalk::read_parameter_text(
        text, "parse_file.txt", {stdout, stderr, duowalk::walk_size_check(ctx.options.max_bytes)});
    duowalk::set_up_walk(ctx);
  } catch (const duowalk::input_error& e) {
    const std::string message = e.what();
    if (message.rfind("parse_file.txt: ", 0) != 0 || message.find('\n') != std::string::npos)
      broken("message");
    return 0;
  }
  check_context(ctx);
  // An accepted simulation must also walk: a few steps on small lattices, where
  // every coin, defect and observable the file asked for is exercised.
  if (ctx.lat.N <= walk_max_N) {
    if (ctx.instants > walk_max_instants) ctx.instants = walk_max_instants;
    ctx.rng.seed(1);
    duowalk::qw_on_plane(ctx);
  }
  return 0;
}
