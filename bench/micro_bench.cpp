// Micro-benchmarks of the hot routines of one instant: the fast step, the
// walker-1 position matrix rho_x, the Gram kernel the density matrices are
// made with and the discord's conditional entropies of one instant (the QR
// iteration on rho_x is in qr_bench).
//
// usage: micro_bench [--threads=T] [Google Benchmark flags]
// T is the thread count of the node loops (default: every hardware thread).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "base/vector_width.h"
#include "linalg/gram.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "base/allocator.h"
#include "walk/creation.h"
#include "base/threads.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "walk/observe.h"
#include "walk/step.h"
#include "walk_state.h"
#include "literal/observables.h"

namespace duowalk {
namespace {

int threads_asked = 0;


// One walk state per N, made on first use: N steps, so the light cone just
// reaches the ends of both lines. The step benchmark walks its own copy on,
// so that the observables always see the state of instant N.
simulation& cached_walk(int N, bool for_step = false) {
  static std::map<int, std::unique_ptr<simulation>> cache[2];
  auto& slot = cache[for_step ? 1 : 0][N];
  if (!slot) slot = bench::hadamard_walk(N, N);
  return *slot;
}

void BM_step(benchmark::State& state) {
  set_thread_count(threads_asked);
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    step(ctx, ctx.s1, ctx.s2);
    benchmark::DoNotOptimize(ctx.s1.amp.data());
  }
  state.counters["nodes"] = ctx.lat.Nodes;
  // Bytes the step must move at the least: the state read and written once.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ctx.lat.Nodes * 4 * 16 *
                          2);
}
BENCHMARK(BM_step)->Arg(50)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The observables every instant records (spectral switches off): position
// statistics, Shannon entropies, the time average and the coin state.
void BM_record_observables(benchmark::State& state) {
  set_thread_count(threads_asked);
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    record_observables(ctx, 0);
    benchmark::DoNotOptimize(ctx.dist.P.data());
  }
  state.counters["nodes"] = ctx.lat.Nodes;
}
BENCHMARK(BM_record_observables)->Arg(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_rho_x(benchmark::State& state) {
  set_thread_count(threads_asked);
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rho_x(ctx.lat, ctx.s1, ctx.dens);
    benchmark::DoNotOptimize(ctx.dens.X_p.data());
  }
  state.counters["n"] = ctx.lat.Nodes1D;
}
BENCHMARK(BM_rho_x)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The Gram matrix of m rows of len amplitudes on one thread: the kernel of
// linalg/gram.h (range 2: 1 on 256-bit lanes where the processor has them,
// 0 on 128-bit ones) against the loop the density matrices used before it,
// copied here: four columns j of one row i at a time, scalar sums.
std::vector<complex> gram_bench_rows(int m, int len) {
  std::mt19937 gen(3);
  std::normal_distribution<double> normal;
  std::vector<complex> rows(static_cast<std::size_t>(m) * len);
  for (complex& z : rows) z = {normal(gen), normal(gen)};
  return rows;
}

template <int B>
void previous_gram_block(const complex* rows, int len, int i, int j, complex* out, int ld) {
  const complex* x = rows + static_cast<std::size_t>(len) * i;
  const complex* y[B];
  for (int q = 0; q < B; ++q) y[q] = rows + static_cast<std::size_t>(len) * (j + q);
  double re[B], im[B];
  for (int q = 0; q < B; ++q) re[q] = im[q] = 0.0;
  for (int e = 0; e < len; ++e) {
    const double xr = x[e].re, xi = x[e].im;
    for (int q = 0; q < B; ++q) {
      re[q] += xr * y[q][e].re + xi * y[q][e].im;
      im[q] += xi * y[q][e].re - xr * y[q][e].im;
    }
  }
  for (int q = 0; q < B; ++q) {
    out[(j + q) + static_cast<std::size_t>(ld) * i] = complex{re[q], -im[q]};
    out[i + static_cast<std::size_t>(ld) * (j + q)] = complex{re[q], im[q]};
  }
}

void BM_gram_previous(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), len = static_cast<int>(state.range(1));
  const std::vector<complex> rows = gram_bench_rows(m, len);
  std::vector<complex> out(static_cast<std::size_t>(m) * m);
  for (auto _ : state) {
    for (int a = 0; a < m; ++a) {
      int b = a;
      for (; b + 4 <= m; b += 4) previous_gram_block<4>(rows.data(), len, a, b, out.data(), m);
      for (; b < m; ++b) previous_gram_block<1>(rows.data(), len, a, b, out.data(), m);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["m"] = m;
  state.counters["len"] = len;
}
BENCHMARK(BM_gram_previous)
    ->Args({301, 1204})
    ->Args({301, 301})
    ->Args({600, 2400})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// As the conditional states run them: one on every hardware thread at once,
// each on rows of its own, where the memory and the shared cache are shared.
BENCHMARK(BM_gram_previous)
    ->Args({600, 2400})
    ->Threads(hardware_threads())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_gram_ordered(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), len = static_cast<int>(state.range(1));
  const std::vector<complex> rows = gram_bench_rows(m, len);
  std::vector<complex> out(static_cast<std::size_t>(m) * m);
  gram_scratch scratch;
  allow_wide_vectors(state.range(2) != 0);
  for (auto _ : state) {
    gram_matrix_ordered(rows.data(), len, m, len, out.data(), m, scratch);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  allow_wide_vectors(true);
  state.counters["m"] = m;
  state.counters["len"] = len;
  state.counters["wide"] = wide_vectors_in_use() && state.range(2) != 0;
}
BENCHMARK(BM_gram_ordered)
    ->Args({301, 1204, 1})
    ->Args({301, 301, 1})
    ->Args({301, 1204, 0})
    ->Args({301, 301, 0})
    ->Args({600, 2400, 1})
    ->Args({600, 600, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_gram_ordered)
    ->Args({600, 2400, 1})
    ->Threads(hardware_threads())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// QR_algorithm on X_p is timed in qr_bench, beside its literal form.

// The conditional entropy of one instant: 2N + 1 outcomes of walker 1's
// position, each a conditional walker-2 state and its spectrum.
void BM_entropy_truncated_measurements(benchmark::State& state) {
  set_thread_count(threads_asked);
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ctx.series.S_y_pi[0] = 0.0;
    entropy_truncated_measurements(ctx, 0);
    benchmark::DoNotOptimize(ctx.series.S_y_pi[0]);
  }
  state.counters["S_y_pi"] = ctx.series.S_y_pi[0];
}
BENCHMARK(BM_entropy_truncated_measurements)
    ->Arg(30)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace duowalk

int main(int argc, char** argv) {
  duowalk::keep_freed_memory();  // as the program does
  // Our own flag first; the rest go to Google Benchmark.
  std::vector<char*> rest;
  for (int a = 0; a < argc; ++a) {
    if (std::strncmp(argv[a], "--threads=", 10) == 0)
      duowalk::threads_asked = std::atoi(argv[a] + 10);
    else
      rest.push_back(argv[a]);
  }
  int n = static_cast<int>(rest.size());
  duowalk::set_thread_count(duowalk::threads_asked);
  benchmark::AddCustomContext("duowalk_threads", duowalk::threads_asked == 0
                                                     ? std::to_string(duowalk::hardware_threads())
                                                     : std::to_string(duowalk::threads_asked));
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
