// The eigen-solver on the position density matrices of a real walk state:
// one QR_algorithm for N = 20, 50, 100; one instant with every observable on
// for N = 50; and one decomposition, and one whole solve, of the fast form
// beside the literal whole-matrix form.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "linalg/qr.h"
#include "observables/density.h"
#include "walk/creation.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "walk/observe.h"
#include "walk/step.h"

// The literal references of the test suite.
#include "literal/qr.h"
#include "literal/walk.h"
#include "walk_state.h"

namespace duowalk {
namespace {

constexpr int walk_steps = 40;

// After 40 steps each walker's position matrix has full rank over its light cone.
std::unique_ptr<simulation> walk_state(int N) {
  auto ctx = bench::hadamard_walk(N, walk_steps);
  rho_x(ctx->lat, ctx->s1, ctx->dens);
  return ctx;
}

simulation& cached_walk(int N) {
  static std::map<int, std::unique_ptr<simulation>> cache;
  auto& slot = cache[N];
  if (!slot) slot = walk_state(N);
  return *slot;
}

void BM_QR_algorithm(benchmark::State& state) {
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  int iterations = 0;
  for (auto _ : state) {
    matrix E = QR_algorithm(ctx.dens.X_p, &iterations);
    benchmark::DoNotOptimize(E.data());
  }
  state.counters["n"] = ctx.lat.Nodes1D;
  state.counters["qr_iterations"] = iterations;
}
BENCHMARK(BM_QR_algorithm)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_record_observables_all_on(benchmark::State& state) {
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  ctx.desc.S_x = ctx.desc.S_y = ctx.desc.Iv_xy = ctx.desc.discord = ctx.desc.E_f = true;
  for (auto _ : state) {
    ctx.series.S_y_pi[0] = 0.0;
    record_observables(ctx, 0);
  }
  state.counters["S_x"] = ctx.series.S_x[0];
  state.counters["E_f"] = ctx.series.E_f[0];
  state.counters["discord"] = ctx.series.quantum_discord[0];
}
BENCHMARK(BM_record_observables_all_on)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// One QR decomposition of X_p, n = 2N + 1.
void BM_decomposition_fast(benchmark::State& state) {
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    matrix Q = QR_decomposition(ctx.dens.X_p);
    benchmark::DoNotOptimize(Q.data());
  }
  state.counters["n"] = ctx.lat.Nodes1D;
}
BENCHMARK(BM_decomposition_fast)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_decomposition_literal(benchmark::State& state) {
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    matrix Q = literal::QR_decomposition(ctx.dens.X_p);
    benchmark::DoNotOptimize(Q.data());
  }
  state.counters["n"] = ctx.lat.Nodes1D;
}
BENCHMARK(BM_decomposition_literal)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole solve, literal form, to set beside BM_QR_algorithm.
void BM_QR_algorithm_literal(benchmark::State& state) {
  simulation& ctx = cached_walk(static_cast<int>(state.range(0)));
  int iterations = 0;
  for (auto _ : state) {
    matrix E = literal::QR_algorithm(ctx.dens.X_p, &iterations);
    benchmark::DoNotOptimize(E.data());
  }
  state.counters["n"] = ctx.lat.Nodes1D;
  state.counters["qr_iterations"] = iterations;
}
BENCHMARK(BM_QR_algorithm_literal)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace duowalk

BENCHMARK_MAIN();
