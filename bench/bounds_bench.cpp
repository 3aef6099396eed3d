// The bounds the walk and the observables are measured against, in seconds:
//  - a plain copy of one state buffer at N = 300 (the memory bound of a step)
//    beside the fast step itself (per-step coins, coin and shift in one pass);
//  - one whole instant (step + observables, spectral switches off), fast and
//    literal, on one thread;
//  - the literal embedded-reflector QR iteration beside the fast one on the
//    position matrices of a walk state at N = 20;
//  - LAPACK's Hermitian eigen-solver (zheev) alone on the matrices whose
//    spectra the instants of the every-observable run take (N = 100).
// Each figure is the median of several repetitions, with their min and max.
// One line per figure: key, median, min, max (seconds), then what it is, so
// that bench/run can read them back.
//
// usage: bounds_bench [--quick] [--threads=T] [--only=PART]
//   T: "all threads", default every hardware thread;
//   PART: copy, instant, qr, o_instant or lapack, to measure that part alone;
//   full or walk (one thread count per process) only when asked for.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coins/joint_coin.h"
#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/entanglement.h"
#include "observables/statistics.h"
#include "base/allocator.h"
#include "walk/creation.h"
#include "base/threads.h"
#include "topology/cycle.h"
#include "topology/shift_table.h"
#include "model/lattice.h"
#include "walk/observe.h"
#include "model/reach.h"
#include "model/state.h"
#include "walk/step.h"
#include "walk/sweep.h"

// The literal references of the test suite.
#include "literal/qr.h"
#include "literal/walk.h"
#include "walk_state.h"
#include "literal/observables.h"

#ifdef DUOWALK_HAVE_OPENMP
#include <omp.h>
#endif

#ifdef DUOWALK_HAVE_LAPACK
extern "C" {
// Fortran LAPACK; complex*16 is laid out as duowalk::complex. The trailing
// arguments are the hidden lengths of the two character arguments.
void zheev_(const char* jobz, const char* uplo, const int* n, duowalk::complex* a, const int* lda,
            double* w, duowalk::complex* work, const int* lwork, double* rwork, int* info,
            std::size_t jobz_len, std::size_t uplo_len);
}
#endif

namespace duowalk {
namespace {

using clock_type = std::chrono::steady_clock;

struct figure {
  double median = 0, min = 0, max = 0;
};

figure summarise(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  figure f;
  f.min = t.front();
  f.max = t.back();
  const std::size_t m = t.size() / 2;
  f.median = t.size() % 2 == 1 ? t[m] : 0.5 * (t[m - 1] + t[m]);
  return f;
}

// Seconds per call of f: one warm-up call, then `reps` timings of `inner`
// calls each.
template <class F>
figure time_it(int reps, int inner, F&& f) {
  f();
  std::vector<double> t;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = clock_type::now();
    for (int i = 0; i < inner; ++i) f();
    const auto t1 = clock_type::now();
    t.push_back(std::chrono::duration<double>(t1 - t0).count() / inner);
  }
  return summarise(t);
}

// The same for two calls whose ratio is wanted: their timings take turns,
// so that a machine whose speed drifts slows both alike.
template <class F, class G>
std::pair<figure, figure> time_side_by_side(int reps, int inner, F&& f, G&& g) {
  f();
  g();
  std::vector<double> tf, tg;
  for (int r = 0; r < reps; ++r) {
    auto t0 = clock_type::now();
    for (int i = 0; i < inner; ++i) f();
    auto t1 = clock_type::now();
    tf.push_back(std::chrono::duration<double>(t1 - t0).count() / inner);
    t0 = clock_type::now();
    for (int i = 0; i < inner; ++i) g();
    t1 = clock_type::now();
    tg.push_back(std::chrono::duration<double>(t1 - t0).count() / inner);
  }
  return {summarise(tf), summarise(tg)};
}

// Writes a buffer larger than all the caches of the machine together, on the
// threads set, so that the next timed call finds its data in memory: on 15
// threads the processors' caches can hold a 23 MB state and its copy both,
// and a copy or a step timed from them measures no memory bound.
void evict_caches() {
  static std::vector<unsigned char> sweep(std::size_t{256} << 20);
  static unsigned char value = 0;
  ++value;
  const long n = static_cast<long>(sweep.size());
#pragma omp parallel for schedule(static)
  for (long part = 0; part < 64; ++part)
    std::memset(sweep.data() + n / 64 * part, value, static_cast<std::size_t>(n / 64));
}

// The same as time_side_by_side, one call per timing, each timing after
// evict_caches.
template <class F, class G>
std::pair<figure, figure> time_side_by_side_from_memory(int reps, F&& f, G&& g) {
  f();
  g();
  std::vector<double> tf, tg;
  for (int r = 0; r < reps; ++r) {
    evict_caches();
    auto t0 = clock_type::now();
    f();
    auto t1 = clock_type::now();
    tf.push_back(std::chrono::duration<double>(t1 - t0).count());
    evict_caches();
    t0 = clock_type::now();
    g();
    t1 = clock_type::now();
    tg.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  return {summarise(tf), summarise(tg)};
}

void print(const std::string& key, const figure& f, const std::string& what) {
  std::printf("%-26s %.4e %.4e %.4e  %s\n", key.c_str(), f.median, f.min, f.max, what.c_str());
  std::fflush(stdout);
}

// "All threads": every hardware thread unless --threads=T says otherwise.
int all_threads = 0;

int every_thread() { return all_threads > 0 ? all_threads : hardware_threads(); }

std::string threads_label(int threads) { return "t" + std::to_string(threads); }

using bench::hadamard_walk;

// 1 thread, 4 threads, all threads (each once).
std::vector<int> thread_counts() {
  std::vector<int> t{1};
  if (every_thread() > 4) t.push_back(4);
  if (every_thread() > 1) t.push_back(every_thread());
  return t;
}

// The state buffer copy and the fast step at N = 300, on 1, 4 and all threads,
// with a state on every node of the torus, so that the step visits them all.
void copy_memory_bound(bool quick) {
  const int reps = quick ? 7 : 15;
  auto ctx = bench::filled_torus(300);
  simulation& c = *ctx;
  const std::size_t n = c.s1.amp.size();
  for (int threads : thread_counts()) {
    set_thread_count(threads);
    const std::string tl = threads_label(threads);
    complex* dst = c.s2.amp.data();
    const complex* src = c.s1.amp.data();
    const auto copy = [&] {
    // One contiguous block per thread, as the step splits its rows.
#pragma omp parallel
      {
#ifdef DUOWALK_HAVE_OPENMP
        const std::size_t parts = static_cast<std::size_t>(omp_get_num_threads());
        const std::size_t me = static_cast<std::size_t>(omp_get_thread_num());
#else
        const std::size_t parts = 1, me = 0;
#endif
        const std::size_t lo = n * me / parts, hi = n * (me + 1) / parts;
        std::memcpy(dst + lo, src + lo, (hi - lo) * sizeof(complex));
      }
    };
    // The copy writes the spare buffer, which the step then overwrites whole.
    // Each call starts with the state in memory, as in a walk whose two
    // states do not fit in the caches.
    const auto [copied, stepped] =
        time_side_by_side_from_memory(reps, copy, [&] { step(c, c.s1, c.s2); });
    print("copy." + tl, copied,
          "copy of one state buffer (Nodes*4 complex, " + std::to_string(n * 16 / 1000000) +
              " MB), N=300, threads=" + tl.substr(1));
    print("step." + tl, stepped,
          "fast step (per-step coins + coin and shift), whole torus occupied, N=300, threads=" +
              tl.substr(1));
    // The two halves of the step on their own, to tell what the step costs.
    const int* table = written_shift_cond(c.lat, c.shifts).data();
    const int n1 = c.lat.Nodes1D;
    print("shift_only." + tl,
          time_it(reps, 4,
                  [&] {
#pragma omp parallel for schedule(static)
                    for (int p = 0; p < n1; ++p)
                      for (std::size_t e = static_cast<std::size_t>(p) * n1 * 4;
                           e < static_cast<std::size_t>(p + 1) * n1 * 4; ++e)
                        dst[static_cast<std::size_t>(table[2 * e]) * 4 + table[2 * e + 1]] = src[e];
                  }),
          "  (diagnostic) the shift alone through the table, no coin, threads=" + tl.substr(1));
    print("coin_only." + tl,
          time_it(reps, 4, [&] { apply_joint_coin(c.lat, c.coins, c.s1, c.s2); }),
          "  (diagnostic) apply_joint_coin alone, no shift, threads=" + tl.substr(1));
  }
  set_thread_count(every_thread());
}

// On a state that fills the torus the walk loop makes its instants in sweeps
// of several steps; one sweep of them, timed as a whole.
const int sweep_instants = default_steps_per_sweep;
void walk_loop_sweep(simulation& f) {
  const int count = instants_in_one_sweep(f, sweep_instants);
  if (count != sweep_instants) {
    std::fprintf(stderr, "bounds_bench: the filled torus is not made in sweeps\n");
    std::exit(1);
  }
  steps_and_record(f, 0, count);
}
figure per_instant(figure f) {
  for (double* v : {&f.median, &f.min, &f.max}) *v /= sweep_instants;
  return f;
}

// One whole instant with the spectral switches off: fast vs literal, 1 thread,
// on a state spread over its light cone (N = 60: 60 steps, N = 300: 50 steps,
// the middle of the walk-alone run).
void whole_instant(bool quick) {
  set_thread_count(1);
  for (int N : {60, 300}) {
    const int reps = N == 300 ? (quick ? 3 : 5) : (quick ? 5 : 9);
    const int inner = N == 300 ? 2 : 10;
    auto ctx = hadamard_walk(N);
    simulation& c = *ctx;
    for (int s = 0; s < (N == 300 ? 50 : N); ++s) step(c, c.s1, c.s2);
    const std::string n = "N" + std::to_string(N), at_N = ", N=" + std::to_string(N);
    print("instant_fast." + n, time_it(reps, inner, [&] { step_and_record(c, 0); }),
          "step_and_record (step + record_observables)" + at_N + ", threads=1");
    print("instant_literal." + n,
          time_it(reps, inner,
                  [&] {
                    step_literal(c, c.s1, c.s2);
                    record_observables_literal(c, 0);
                  }),
          "step_literal + record_observables_literal" + at_N + ", threads=1");
    if (N != 300) continue;
    print("observe_fast." + n, time_it(reps, inner, [&] { record_observables(c, 0); }),
          "  (diagnostic) record_observables alone" + at_N + ", threads=1");
    print("observe_literal." + n, time_it(reps, inner, [&] { record_observables_literal(c, 0); }),
          "  (diagnostic) record_observables_literal alone" + at_N + ", threads=1");
    print("step_literal." + n, time_it(reps, inner, [&] { step_literal(c, c.s1, c.s2); }),
          "  (diagnostic) step_literal alone" + at_N + ", threads=1");
  }
  // Both on a state that fills the whole torus, their timings taking turns.
  auto full = bench::filled_torus(300, sweep_instants);
  simulation& f = *full;
  auto [literal, fast] = time_side_by_side(
      quick ? 3 : 5, 1,
      [&] {
        step_literal(f, f.s1, f.s2);
        record_observables_literal(f, 0);
      },
      [&] { walk_loop_sweep(f); });
  print("instant_literal_full.N300", literal,
        "step_literal + record_observables_literal, whole torus occupied, N=300, threads=1");
  print("instant_fast_full.N300", per_instant(fast),
        "the walk loop's instant (" + std::to_string(sweep_instants) +
            " steps a sweep), whole torus occupied, N=300, threads=1 (side by side)");
  print("instant_one_step_full.N300", time_it(quick ? 3 : 5, 2, [&] { step_and_record(f, 0); }),
        "  (diagnostic) step_and_record, one step a sweep, whole torus occupied, N=300, threads=1");
  set_thread_count(every_thread());
}

// The instant (step_and_record, the spectral switches off) on a
// state that fills the whole torus at N = 300, so that every node is
// visited, on the --threads=T count alone: one count per process, as the
// program runs, so that no thread of another count is left waiting beside it.
void full_instant(bool quick) {
  const int threads = every_thread();
  set_thread_count(threads);
  auto full = bench::filled_torus(300, sweep_instants);
  simulation& f = *full;
  print("instant_full.N300.t" + std::to_string(threads),
        per_instant(time_it(quick ? 5 : 9, 1, [&] { walk_loop_sweep(f); })),
        "the walk loop's instant (" + std::to_string(sweep_instants) +
            " steps a sweep), whole torus occupied, N=300, threads=" + std::to_string(threads));
}

// W's walk loop: 100 steps from the origin at N = 300 with every instant
// recorded, by the walk loop itself (qw_on_plane, its console lines sent to
// /dev/null), on the --threads=T count. One walk in a fresh process, as the
// program makes it: the walk starts its threads, and its memory is new.
void walk_loop_alone() {
  const int threads = every_thread();
  set_thread_count(threads);
  auto ctx = hadamard_walk(300, 0, 101);
  std::fflush(stdout);
  const int console = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (console < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "bounds_bench: cannot send the walk's console lines to /dev/null\n");
    std::exit(1);
  }
  const auto t0 = clock_type::now();
  qw_on_plane(*ctx);
  const auto t1 = clock_type::now();
  std::fflush(stdout);
  dup2(console, STDOUT_FILENO);
  close(console);
  close(null);
  const double per_step = std::chrono::duration<double>(t1 - t0).count() / 100;
  print("walk_loop.N300.t" + std::to_string(threads), figure{per_step, per_step, per_step},
        "W's walk loop from the origin, per step (100 steps, one walk per process), N=300, "
        "threads=" +
            std::to_string(threads));
}

// The QR iteration, fast and literal, on X_p and Y_p of the walk at N = 20
// after 20 steps (n = 41), one thread.
void qr_ratio(bool quick) {
  set_thread_count(1);
  auto ctx = hadamard_walk(20);
  simulation& c = *ctx;
  for (int s = 0; s < 20; ++s) step(c, c.s1, c.s2);
  rho_x(c.lat, c.s1, c.dens);
  rho_y(c.lat, c.s1, c.dens);
  for (const char* name : {"X_p", "Y_p"}) {
    const matrix& M = std::string(name) == "X_p" ? c.dens.X_p : c.dens.Y_p;
    int it_fast = 0, it_literal = 0;
    const figure fast = time_it(quick ? 5 : 9, 20, [&] { matrix E = QR_algorithm(M, &it_fast); });
    const figure lit =
        time_it(quick ? 2 : 3, 1, [&] { matrix E = literal::QR_algorithm(M, &it_literal); });
    print(std::string("qr_fast.") + name + ".N20", fast,
          std::string("QR_algorithm of ") + name + ", n=41, " + std::to_string(it_fast) +
              " iterations, threads=1");
    print(std::string("qr_literal.") + name + ".N20", lit,
          std::string("literal embedded-reflector QR_algorithm of ") + name + ", n=41, " +
              std::to_string(it_literal) + " iterations, threads=1");
  }
  set_thread_count(every_thread());
}

// One whole instant of the every-observable configuration O at N = 20, one
// thread: the literal walk loop (step_literal, then steps 3-13 of an instant
// with every spectral switch on, each matrix built by its plain loops and
// each spectrum by the embedded-reflector QR iteration) against the fast one
// (step + record_observables, QR spectra). Both start from the same state, a
// Hadamard walk on one shared line after 15 steps from the origin in the coin
// state (|01> + |10>)/sqrt 2, and their series are compared before timing.
namespace literal_O {

complex psi(const simulation& c, int i, int j, int l) {
  return amplitude(c.s1, biject(c.lat, i, j), l);
}

// rho_c(a, b) = sum over the nodes of psi_a conj(psi_b), one pass per (a, b).
void position_trace_2D(simulation& c, const state& s, int n) {
  for (int a = 0; a < c.lat.Edges; ++a)
    for (int b = 0; b < c.lat.Edges; ++b) at(c.dens.rho_c, a, b) = complex{0.0, 0.0};
  for (int a = 0; a < c.lat.Edges; ++a)
    for (int b = 0; b < c.lat.Edges; ++b)
      for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
          const int node = biject(c.lat, i, j);
          at(c.dens.rho_c, a, b) = c_sum(
              at(c.dens.rho_c, a, b), c_mult(amplitude(s, node, a), c_conj(amplitude(s, node, b))));
        }
}

// X_p(i, j) = sum over walker 2's position k and the coin l of psi_l(i, k) conj(psi_l(j, k)).
void rho_x(simulation& c) {
  const int N = c.lat.N;
  reset_matrix(c.dens.X_p);
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j)
      for (int k = -N; k <= N; ++k)
        for (int l = 0; l < c.lat.Edges; ++l)
          at(c.dens.X_p, i + N, j + N) =
              c_sum(at(c.dens.X_p, i + N, j + N), c_mult(psi(c, i, k, l), c_conj(psi(c, j, k, l))));
}

// Y_p(a, b) = sum over walker 1's position k and the coin l of psi_l(k, a) conj(psi_l(k, b)).
void rho_y(simulation& c) {
  const int N = c.lat.N;
  reset_matrix(c.dens.Y_p);
  for (int a = -N; a <= N; ++a)
    for (int b = -N; b <= N; ++b)
      for (int k = -N; k <= N; ++k)
        for (int l = 0; l < c.lat.Edges; ++l)
          at(c.dens.Y_p, a + N, b + N) =
              c_sum(at(c.dens.Y_p, a + N, b + N), c_mult(psi(c, k, a, l), c_conj(psi(c, k, b, l))));
}

// R(i, j) = sum_k (e^H psi(i, k)) (psi(j, k)^H e), both projections rebuilt
// for every pair (i, j): 8 (2N+1)^3 products.
void rho_x_coin(simulation& c, matrix& R, const matrix& e) {
  const int N = c.lat.N;
  reset_matrix(R);
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      complex acc{0.0, 0.0};
      for (int k = -N; k <= N; ++k) {
        complex u{0.0, 0.0}, w{0.0, 0.0};
        for (int l = 0; l < c.lat.Edges; ++l) {
          u = c_sum(u, c_mult(c_conj(e.data()[l]), psi(c, i, k, l)));
          w = c_sum(w, c_mult(e.data()[l], c_conj(psi(c, j, k, l))));
        }
        acc = c_sum(acc, c_mult(u, w));
      }
      at(R, i + N, j + N) = c_sum(at(R, i + N, j + N), acc);
    }
}

// Walker 2's unnormalised position state when walker 1 is found at a.
void Truncated_position_measurement(simulation& c, int a, matrix& Y) {
  const int N = c.lat.N;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      complex& y = Y.data()[(i + N) + Y.rows() * (j + N)];
      y = complex{0.0, 0.0};
      for (int l = 0; l < c.lat.Edges; ++l)
        y = c_sum(y, c_mult(psi(c, a, i, l), c_conj(psi(c, a, j, l))));
    }
}

double entropy_of_QR(simulation& /*c*/, const matrix& M) {
  matrix E = literal::QR_algorithm(M);
  const double S = entropy(E);
  return S;
}

void entropy_truncated_measurements(simulation& c, int t) {
  const int N = c.lat.N;
  for (int a = -N; a <= N; ++a) {
    literal_O::Truncated_position_measurement(c, a, c.dens.Y_pos);
    double p = 0.0;
    for (int y = -N; y <= N; ++y)
      for (int l = 0; l < 4; ++l) p += c_abs_sq(psi(c, a, y, l));
    if (p != 0) normalize_truncated_position_measurement(c.dens.Y_pos, p);
    // The eigenvalue estimates of this outcome, erased before the next one.
    matrix Y_lambda = literal::QR_algorithm(c.dens.Y_pos);
    const double S = entropy(Y_lambda);
    c.series.S_y_pi[t] = c.series.S_y_pi[t] + p * S;
  }
}

double Entanglement_of_formation(simulation& c) {
  const int E = c.lat.Edges;
  matrix D(E, E), V(E, E), e(E, 1), R(c.lat.Nodes1D, c.lat.Nodes1D);
  literal::QR_algorithm2(c.dens.rho_c, D, V);
  std::vector<double> S(static_cast<std::size_t>(E), 0.0);
  for (int k = 0; k < E; ++k) {
    const double q = c_abs_sq(at(D, k, k));
    const double s = q <= std::pow(10.0, -10.0) ? 1.0 : std::sqrt(std::sqrt(q));
    for (int l = 0; l < E; ++l) {
      const complex z = c_conj(at(V, k, l));
      e.data()[l] = complex{z.re / s, z.im / s};
    }
    literal_O::rho_x_coin(c, R, e);
    S[k] = entropy_of_QR(c, R);
  }
  double total = 0.0;
  for (int k = 0; k < E; ++k) total = total + S[k] * at(D, k, k).re;
  return total;
}

// Steps 3-8 of the walk loop at instant t: the position statistics, the
// coin state and its entropies, the Shannon entropies.
void record_statistics_and_coin(simulation& c, int t) {
  c.t_counter = t;
  state& s = c.s1;
  sum_prop_pos(c, s);
  mean_distance_xy(c, s);
  mean_value_xy(c, s);
  covariance_xy(c, s);
  P_av_actualization(c);
  literal_O::position_trace_2D(c, s, c.lat.N);
  matrix E = literal::QR_algorithm(c.dens.rho_c);
  c.series.H_c[t] = entropy(c.dens.rho_c);
  c.series.S_c[t] = entropy(E);
  entropy_x(c);
  entropy_y(c);
  entropy_xy(c);
  mutual_info_Shannon(c.series, t);
}

// Steps 3-13 of the walk loop at instant t, every switch on.
void record(simulation& c, int t) {
  record_statistics_and_coin(c, t);
  literal_O::rho_x(c);
  c.series.S_x[t] = entropy_of_QR(c, c.dens.X_p);
  literal_O::rho_y(c);
  c.series.S_y[t] = entropy_of_QR(c, c.dens.Y_p);
  mutual_info_von_Neumann(c.series, t);
  literal_O::entropy_truncated_measurements(c, t);
  quantum_discord_calc(c.series, t);
  c.series.E_f[t] = literal_O::Entanglement_of_formation(c);
}

}  // namespace literal_O

// The O walk state at N = 20: Hadamard coins on one shared line, 15 steps
// from the origin in the coin state (|01> + |10>)/sqrt 2, every spectral
// switch on, QR spectra; instant 1 is the one recorded.
std::unique_ptr<simulation> o_walk_N20() {
  auto ctx = hadamard_walk(20, 0, 2);
  simulation& c = *ctx;
  const int origin = biject(c.lat, 0, 0);
  const double h = std::sqrt(0.5);
  for (int k = 0; k < 4; ++k) amplitude(c.s1, origin, k) = complex{0.0, 0.0};
  amplitude(c.s1, origin, 1) = {h, 0.0};
  amplitude(c.s1, origin, 2) = {h, 0.0};
  c.desc.S_x = c.desc.S_y = c.desc.Iv_xy = c.desc.discord = c.desc.E_f = true;
  c.desc.hitting = hitting_mode::first_passage_with_hitting_times;
  c.options.spectra = spectra_mode::qr;
  for (int s = 0; s < 15; ++s) step(c, c.s1, c.s2);
  return ctx;
}

struct series_ref {
  const char* name;
  std::vector<double> series_set::*values;
};

const series_ref compared_series[] = {
    {"S_c", &series_set::S_c},       {"S_x", &series_set::S_x},
    {"S_y", &series_set::S_y},       {"Iv_xy", &series_set::Iv_xy},
    {"S_y_pi", &series_set::S_y_pi}, {"quantum_discord", &series_set::quantum_discord},
    {"E_f", &series_set::E_f},       {"H_c", &series_set::H_c},
    {"H_x", &series_set::H_x},       {"H_y", &series_set::H_y},
    {"H_xy", &series_set::H_xy},     {"I_xy", &series_set::I_xy},
    {"mean_x", &series_set::mean_x}, {"mean_y", &series_set::mean_y},
    {"xy_cov", &series_set::xy_cov}, {"mean_dist", &series_set::mean_dist},
};

// Puts back the state of instant 0 and clears what an instant accumulates,
// so that every timed instant does the same work from the same state.
void restart_instant(simulation& c, const amplitudes& start) {
  c.s1.amp = start;
  forget_reach(c.s1);
  for (const series_ref& s : compared_series) {
    std::vector<double>& v = c.series.*s.values;
    std::fill(v.begin(), v.end(), 0.0);
  }
  std::fill(c.dist.P_av.begin(), c.dist.P_av.end(), 0.0);
}

void o_instant(bool quick) {
  set_thread_count(1);
  const int t = 1;
  auto lit_ctx = o_walk_N20();
  auto fast_ctx = o_walk_N20();
  simulation& L = *lit_ctx;
  simulation& F = *fast_ctx;
  const amplitudes start = L.s1.amp;

  const auto literal_run = [&] {
    restart_instant(L, start);
    const auto t0 = clock_type::now();
    step_literal(L, L.s1, L.s2);
    literal_O::record(L, t);
    return std::chrono::duration<double>(clock_type::now() - t0).count();
  };
  const auto fast_run = [&] {
    restart_instant(F, start);
    const auto t0 = clock_type::now();
    step(F, F.s1, F.s2);
    record_observables(F, t);
    return std::chrono::duration<double>(clock_type::now() - t0).count();
  };
  // The check: a literal run (timed) and a fast warm-up run, their series
  // and states compared.
  std::vector<double> lit_t{literal_run()};
  std::vector<double> lit_values;
  for (const series_ref& s : compared_series) lit_values.push_back((L.series.*s.values)[t]);
  const amplitudes lit_state = L.s1.amp;
  fast_run();
  {
    double worst = 0.0;
    std::printf("# O instant N=20 check (literal, fast, |difference|):\n");
    for (std::size_t k = 0; k < std::size(compared_series); ++k) {
      const double a = lit_values[k], b = (F.series.*compared_series[k].values)[t];
      const double d = std::fabs(a - b);
      worst = std::max(worst, d);
      std::printf("#   %-16s %.12f %.12f %.2e\n", compared_series[k].name, a, b, d);
    }
    double state_diff = 0.0;
    for (std::size_t e = 0; e < start.size(); ++e) {
      const complex d{lit_state[e].re - F.s1.amp[e].re, lit_state[e].im - F.s1.amp[e].im};
      state_diff = std::max(state_diff, std::sqrt(c_abs_sq(d)));
    }
    std::printf("#   %-16s largest |amplitude difference| after the step %.2e\n", "state",
                state_diff);
    worst = std::max(worst, state_diff);
    std::printf("#   %s: largest difference %.2e (tolerance 1e-8)\n",
                worst <= 1e-8 ? "AGREE" : "DISAGREE", worst);
    print("o_instant_diff.N20", figure{worst, worst, worst},
          "largest |literal - fast| over the series above and the state");
  }
  // The timings take turns, four fast runs after each literal one, so that a
  // machine whose speed drifts slows both sides alike.
  std::vector<double> fast_t;
  for (int r = 0; r < (quick ? 3 : 5); ++r) {
    for (int i = 0; i < 4; ++i) fast_t.push_back(fast_run());
    if (r + 1 < (quick ? 3 : 5)) lit_t.push_back(literal_run());
  }
  print("o_instant_literal.N20", summarise(lit_t),
        "step_literal + instant of O, literal matrices and embedded-reflector QR, N=20, threads=1");
  print("o_instant_fast.N20", summarise(fast_t),
        "step + record_observables of O, --spectra qr, N=20, threads=1");

  // Where each instant spends its time: the same parts on both sides, each
  // on the state after the step (what both contexts hold now), the step
  // itself from the start state.
  const auto part = [&](const char* name, int reps, simulation& c, auto&& work) {
    std::vector<double> t_part;
    for (int r = 0; r < reps; ++r) {
      const auto t0 = clock_type::now();
      work(c);
      t_part.push_back(std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    print(std::string(name) + ".N20", summarise(t_part),
          "  (diagnostic) one part of the O instant, threads=1");
  };
  const amplitudes stepped = F.s1.amp;
  const int fr = quick ? 5 : 11, lr = 1;
  // Steps 3-8 (statistics, rho_c, H_c, S_c, Shannon entropies): the fast
  // instant with the other spectral switches off.
  const auto statistics_fast = [&](simulation& c) {
    c.desc.S_x = c.desc.S_y = c.desc.Iv_xy = c.desc.discord = c.desc.E_f = false;
    record_observables(c, t);
    c.desc.S_x = c.desc.S_y = c.desc.Iv_xy = c.desc.discord = c.desc.E_f = true;
  };
  std::printf("# (diagnostic) parts of the two instants, seconds each:\n");
  part("o_fast.step", fr, F, [&](simulation& c) {
    c.s1.amp = start;
    forget_reach(c.s1);
    step(c, c.s1, c.s2);
  });
  part("o_literal.step", lr, L, [&](simulation& c) {
    c.s1.amp = start;
    step_literal(c, c.s1, c.s2);
  });
  F.s1.amp = stepped;
  L.s1.amp = stepped;
  forget_reach(F.s1);
  forget_reach(L.s1);
  part("o_fast.stats_S_c", fr, F, statistics_fast);
  part("o_literal.stats_S_c", lr, L,
       [&](simulation& c) { literal_O::record_statistics_and_coin(c, t); });
  part("o_fast.series.S_x", fr, F, [&](simulation& c) {
    rho_x(c.lat, c.s1, c.dens);
    c.series.S_x[t] = von_neumann_entropy(c.options.spectra, c.dens.X_p);
  });
  part("o_literal.series.S_x", lr, L, [&](simulation& c) {
    literal_O::rho_x(c);
    c.series.S_x[t] = literal_O::entropy_of_QR(c, c.dens.X_p);
  });
  part("o_fast.discord", fr, F, [&](simulation& c) { entropy_truncated_measurements(c, t); });
  part("o_literal.discord", lr, L,
       [&](simulation& c) { literal_O::entropy_truncated_measurements(c, t); });
  part("o_fast.series.E_f", fr, F, [&](simulation& c) {
    c.series.E_f[t] = Entanglement_of_formation(c.lat, c.s1, c.options.spectra, c.dens);
  });
  part("o_literal.series.E_f", lr, L,
       [&](simulation& c) { c.series.E_f[t] = literal_O::Entanglement_of_formation(c); });
  set_thread_count(every_thread());
}

#ifdef DUOWALK_HAVE_LAPACK
// zheev on a copy of M (jobz 'N' or 'V'); the eigenvalues into w, the
// eigenvectors (when asked) into *vectors. Workspace is made before the clock
// starts; only the call itself is timed, into *seconds.
void zheev_timed(const matrix& M, char jobz, std::vector<double>& w, std::vector<complex>* vectors,
                 double* seconds) {
  const int n = M.cols();
  w.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0) return;  // an empty block: nothing to solve
  std::vector<complex> a(M.data(), M.data() + static_cast<std::size_t>(n) * n);
  const char uplo = 'L';
  int info = 0, lwork = -1;
  complex size{};
  std::vector<double> rwork(static_cast<std::size_t>(std::max(1, 3 * n - 2)));
  zheev_(&jobz, &uplo, &n, a.data(), &n, w.data(), &size, &lwork, rwork.data(), &info, 1, 1);
  lwork = std::max(1, static_cast<int>(size.re));
  std::vector<complex> work(static_cast<std::size_t>(lwork));
  const auto t0 = clock_type::now();
  zheev_(&jobz, &uplo, &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &info, 1, 1);
  *seconds += std::chrono::duration<double>(clock_type::now() - t0).count();
  if (info != 0) std::fprintf(stderr, "bounds_bench: zheev info = %d (n = %d)\n", info, n);
  if (vectors != nullptr) *vectors = a;
}

// The spectra one instant of the every-observable run takes, from the
// current state s1 of c:
//  - brief set: rho_c (4 x 4), X_p and Y_p ((2N+1) x (2N+1));
//  - the rest of what an exact-spectra instant diagonalises: rho_c again with
//    its eigenvectors (entanglement of formation), the four conditional
//    walker-1 matrices R_k of the entanglement of formation, and the 4 x 4
//    Gram matrices F^H F / p(a) of the discord's outcomes with p(a) != 0;
//  - the same position matrices cut down to their occupied block (rows and
//    columns that are not wholly zero), the part of them that carries every
//    nonzero eigenvalue.
struct instant_spectra {
  std::vector<matrix> brief;     // rho_c, X_p, Y_p (copies)
  matrix rho_c_vectors{};        // rho_c, solved with eigenvectors
  std::vector<matrix> rest;      // R_0 .. R_3, then the Gram matrices
  std::vector<matrix> occupied;  // X_p, Y_p, R_0 .. R_3 cut to their occupied blocks
  // The rows each position matrix may hold, as the program's density routines return them:
  // X_p, Y_p, R_0 .. R_3.
  std::vector<std::vector<int>> candidates;
};

// The block of M on the indices whose row or column holds a nonzero element.
matrix occupied_block(simulation& /*c*/, const matrix& M) {
  const int n = M.cols();
  std::vector<bool> used(static_cast<std::size_t>(n), false);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const complex z = at(M, i, j);
      if (z.re != 0.0 || z.im != 0.0) used[i] = used[j] = true;
    }
  std::vector<int> kept;
  for (int i = 0; i < n; ++i)
    if (used[i]) kept.push_back(i);
  const int m = static_cast<int>(kept.size());
  matrix B(m, m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) at(B, i, j) = at(M, kept[i], kept[j]);
  return B;
}

instant_spectra spectra_of_instant(simulation& c) {
  instant_spectra S;
  record_observables(c, 0);  // rho_c
  S.candidates = {rho_x(c.lat, c.s1, c.dens), rho_y(c.lat, c.s1, c.dens)};
  S.brief = {c.dens.rho_c, c.dens.X_p, c.dens.Y_p};
  S.rho_c_vectors = c.dens.rho_c;
  S.occupied = {occupied_block(c, c.dens.X_p), occupied_block(c, c.dens.Y_p)};
  const int n1 = c.lat.Nodes1D;
  // R_k from rho_c's eigenvector k scaled by 1 / sqrt|lambda_k|.
  std::vector<double> w;
  std::vector<complex> Z;
  double unused = 0.0;
  zheev_timed(c.dens.rho_c, 'V', w, &Z, &unused);
  for (int k = 0; k < 4; ++k) {
    matrix R(n1, n1), e(4, 1);
    const double q = w[k] * w[k];
    const double s = q <= 1e-10 ? 1.0 : std::sqrt(std::sqrt(q));
    for (int l = 0; l < 4; ++l) e.data()[l] = complex{Z[4 * k + l].re / s, Z[4 * k + l].im / s};
    S.candidates.push_back(rho_x_coin(c.lat, c.s1, R, e));
    S.occupied.push_back(occupied_block(c, R));
    S.rest.push_back(std::move(R));
  }
  for (int q = 0; q < n1; ++q) {
    const complex* F = c.s1.amp.data() + 4 * static_cast<std::size_t>(q) * n1;
    double p = 0.0;
    for (int e = 0; e < 4 * n1; ++e) p += c_abs_sq(F[e]);
    if (p == 0.0) continue;
    matrix g(4, 4);
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        complex acc{0.0, 0.0};
        for (int y = 0; y < n1; ++y) acc = c_sum(acc, c_mult(c_conj(F[4 * y + a]), F[4 * y + b]));
        at(g, a, b) = complex{acc.re / p, acc.im / p};
      }
    S.rest.push_back(std::move(g));
  }
  return S;
}

// LAPACK alone on the spectra of every instant of the every-observable run
// (N = 100, instants 0 .. 20), one thread: the median, min and max of `reps`
// solves of each instant's set, summed over the instants and divided by 21,
// so that it compares with that run's seconds per instant.
void lapack_alone(bool quick) {
  set_thread_count(1);
  const int reps = quick ? 3 : 5, instants = 21;
  auto ctx = hadamard_walk(100);
  simulation& c = *ctx;
  figure brief, all, occupied, program;
  const auto add = [&](figure& total, const std::vector<double>& t) {
    const figure f = summarise(t);
    total.median += f.median / instants;
    total.min += f.min / instants;
    total.max += f.max / instants;
  };
  std::vector<double> w;
  std::vector<complex> Z;
  double sink = 0.0;
  for (int t = 0; t < instants; ++t) {
    if (t > 0) step(c, c.s1, c.s2);
    instant_spectra S = spectra_of_instant(c);
    std::vector<double> tb, ta, to, tp;
    for (int r = 0; r <= reps; ++r) {  // r = 0 is the warm-up
      double b = 0.0, small = 0.0;
      for (const matrix& m : S.brief) zheev_timed(m, 'N', w, nullptr, &b);
      double a = b;
      zheev_timed(S.rho_c_vectors, 'V', w, &Z, &small);
      for (std::size_t k = 0; k < S.rest.size(); ++k)
        zheev_timed(S.rest[k], 'N', w, nullptr, k < 4 ? &a : &small);
      a += small;
      // rho_c twice and the Gram matrices, with the occupied position blocks.
      double o = small;
      zheev_timed(S.brief[0], 'N', w, nullptr, &o);
      for (const matrix& m : S.occupied) zheev_timed(m, 'N', w, nullptr, &o);
      // The program's own exact spectra of the same matrices: each von Neumann
      // entropy (which finds and solves the occupied block), rho_c with its
      // eigenvectors, and the Gram matrices.
      c.options.spectra = spectra_mode::exact;
      double prog = 0.0;
      const auto t0 = clock_type::now();
      // Each position matrix with the rows it may hold, as the program hands them over.
      sink += von_neumann_entropy(c.options.spectra, S.brief[0]);
      sink += von_neumann_entropy(c.options.spectra, S.brief[1], S.candidates[0]);
      sink += von_neumann_entropy(c.options.spectra, S.brief[2], S.candidates[1]);
      sink += hermitian_eigen(S.rho_c_vectors, &Z)[0];
      for (std::size_t k = 0; k < 4; ++k)
        sink += von_neumann_entropy(c.options.spectra, S.rest[k], S.candidates[2 + k]);
      for (std::size_t k = 4; k < S.rest.size(); ++k) {
        // A discord outcome's Gram matrix, made on the stack and solved in place.
        complex g[16];
        std::copy(S.rest[k].data(), S.rest[k].data() + 16, g);
        sink += spectrum_entropy(hermitian_eigenvalues_in_place(matrix_view{4, 4, g}));
      }
      prog = std::chrono::duration<double>(clock_type::now() - t0).count();
      c.options.spectra = spectra_mode::qr;
      if (r > 0) {
        tb.push_back(b);
        ta.push_back(a);
        to.push_back(o);
        tp.push_back(prog);
      }
    }
    add(brief, tb);
    add(all, ta);
    add(occupied, to);
    add(program, tp);
  }
  print("lapack_brief.N100", brief,
        "zheev on rho_c (4), X_p, Y_p (201) per instant of O (mean of instants 0..20), threads=1");
  print("lapack_all.N100", all,
        "zheev on every spectrum of an O instant: rho_c x2, X_p, Y_p, 4 R (201), a 4 x 4 "
        "Gram per outcome with p(a) != 0; mean of instants 0..20, threads=1");
  print("lapack_occupied.N100", occupied,
        "the same with X_p, Y_p and the R cut to their occupied blocks; mean of instants "
        "0..20, threads=1");
  print("exact_spectra.N100", program,
        "the program's exact spectra of the same matrices (von_neumann_entropy with "
        "--spectra exact, rho_c's eigenvectors, the Gram matrices); threads=1");
  if (sink == 12345.678) std::printf("#\n");  // keeps the entropies from being optimised away
  set_thread_count(every_thread());
}
#endif

}  // namespace
}  // namespace duowalk

int main(int argc, char** argv) {
  using namespace duowalk;
  keep_freed_memory();  // as the program does
  bool quick = false;
  std::string only;  // one part of the figures alone, or every part
  const auto is_part = [](const std::string& p) {
    return p == "copy" || p == "instant" || p == "full" || p == "walk" || p == "qr" ||
           p == "o_instant" || p == "lapack";
  };
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[a], "--threads=", 10) == 0 && std::atoi(argv[a] + 10) > 0) {
      all_threads = std::atoi(argv[a] + 10);
    } else if (std::strncmp(argv[a], "--only=", 7) == 0 && is_part(argv[a] + 7)) {
      only = argv[a] + 7;
    } else {
      std::fprintf(stderr,
                   "usage: bounds_bench [--quick] [--threads=T] "
                   "[--only=copy|instant|full|walk|qr|o_instant|lapack]\n");
      return 2;
    }
  }
  std::printf("# key                      median     min        max        (seconds)  what\n");
  const auto wanted = [&](const char* part) { return only.empty() || only == part; };
  if (wanted("copy")) copy_memory_bound(quick);
  if (wanted("instant")) whole_instant(quick);
  if (only == "full") full_instant(quick);  // one thread count per process: asked for alone
  if (only == "walk") walk_loop_alone();    // one walk per process: asked for alone
  if (wanted("qr")) qr_ratio(quick);
  if (wanted("o_instant")) o_instant(quick);
#ifdef DUOWALK_HAVE_LAPACK
  if (wanted("lapack")) lapack_alone(quick);
#else
  if (wanted("lapack"))
    std::printf("# no LAPACK in this build: the LAPACK bound is not measured\n");
#endif
  return 0;
}
