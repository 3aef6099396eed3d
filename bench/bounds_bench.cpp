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
// usage: bounds_bench [--quick] [--threads=T]   (T: "all threads", default
// every hardware thread)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coins/joint_coin.h"
#include "linalg/qr.h"
#include "observables/density.h"
#include "run/creation.h"
#include "run/threads.h"
#include "topology/cycle.h"
#include "walk/lattice.h"
#include "walk/observe.h"
#include "walk/step.h"

// The literal reference of the test suite, compiled in for the comparison.
#include "../tests/linalg/qr_literal.cpp"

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

void print(const std::string& key, const figure& f, const std::string& what) {
  std::printf("%-26s %.4e %.4e %.4e  %s\n", key.c_str(), f.median, f.min, f.max, what.c_str());
  std::fflush(stdout);
}

// "All threads": every hardware thread unless --threads=T says otherwise.
int all_threads = 0;

int every_thread() { return all_threads > 0 ? all_threads : hardware_threads(); }

std::string threads_label(int threads) { return "t" + std::to_string(threads); }

// A lattice of half-width N closed into cycles, Hadamard coins for both
// walkers on one shared line, nothing broken, every spectral switch off, and
// the pair started at the origin in the coin state (|00> + i|11>)/sqrt 2.
std::unique_ptr<context> hadamard_walk(int N) {
  auto ctx = std::make_unique<context>();
  ctx->N = N;
  ctx->Edges = 4;
  ctx->steps = 1;
  initialize_global_variables(*ctx);
  circ(*ctx);
  ctx->ib.assign(static_cast<std::size_t>(ctx->Nodes1D), 0);
  ctx->jb.assign(static_cast<std::size_t>(ctx->Nodes1D), 0);
  for (auto& codes : ctx->pos_coin) codes = {0, 0};
  for (auto& codes : ctx->pos_coin_altered) codes = {0, 0};
  const double h = std::sqrt(0.5);
  amplitude(ctx->s1, biject(*ctx, 0, 0), 0) = {h, 0.0};
  amplitude(ctx->s1, biject(*ctx, 0, 0), 3) = {0.0, h};
  return ctx;
}

// 1 thread, 4 threads, all threads (each once).
std::vector<int> thread_counts() {
  std::vector<int> t{1};
  if (every_thread() > 4) t.push_back(4);
  if (every_thread() > 1) t.push_back(every_thread());
  return t;
}

// The state buffer copy and the fast step at N = 300, on 1, 4 and all threads.
void memory_bound(bool quick) {
  const int reps = quick ? 7 : 15;
  auto ctx = hadamard_walk(300);
  context& c = *ctx;
  // Spread the state first, so that the step works on ordinary numbers.
  for (int s = 0; s < 20; ++s) step(c, c.s1, c.s2);
  const std::size_t n = c.s1.amp.size();
  for (int threads : thread_counts()) {
    set_thread_count(threads);
    const std::string tl = threads_label(threads);
    complex* dst = c.s2.amp.data();
    const complex* src = c.s1.amp.data();
    print("copy." + tl,
          time_it(reps, 4,
                  [&] {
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
                  }),
          "copy of one state buffer (Nodes*4 complex, " + std::to_string(n * 16 / 1000000) +
              " MB), N=300, threads=" + tl.substr(1));
    print("step." + tl, time_it(reps, 4, [&] { step(c, c.s1, c.s2); }),
          "fast step (per-step coins + coin and shift), N=300, threads=" + tl.substr(1));
    // The two halves of the step on their own, to tell what the step costs.
    const int* table = c.shift_cond.data();
    const int n1 = c.Nodes1D;
    print("shift_only." + tl, time_it(reps, 4, [&] {
#pragma omp parallel for schedule(static)
            for (int p = 0; p < n1; ++p)
              for (std::size_t e = static_cast<std::size_t>(p) * n1 * 4;
                   e < static_cast<std::size_t>(p + 1) * n1 * 4; ++e)
                dst[static_cast<std::size_t>(table[2 * e]) * 4 + table[2 * e + 1]] = src[e];
          }),
          "  (diagnostic) the shift alone through the table, no coin, threads=" + tl.substr(1));
    print("coin_only." + tl, time_it(reps, 4, [&] { apply_joint_coin(c, c.s1, c.s2); }),
          "  (diagnostic) apply_joint_coin alone, no shift, threads=" + tl.substr(1));
  }
  set_thread_count(every_thread());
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
    context& c = *ctx;
    for (int s = 0; s < (N == 300 ? 50 : N); ++s) step(c, c.s1, c.s2);
    const std::string n = "N" + std::to_string(N), at_N = ", N=" + std::to_string(N);
    print("instant_fast." + n, time_it(reps, inner, [&] {
            step(c, c.s1, c.s2);
            record_observables(c, 0);
          }),
          "step + record_observables" + at_N + ", threads=1");
    print("instant_literal." + n, time_it(reps, inner, [&] {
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
  set_thread_count(every_thread());
}

// The QR iteration, fast and literal, on X_p and Y_p of the walk at N = 20
// after 20 steps (n = 41), one thread.
void qr_ratio(bool quick) {
  set_thread_count(1);
  auto ctx = hadamard_walk(20);
  context& c = *ctx;
  for (int s = 0; s < 20; ++s) step(c, c.s1, c.s2);
  rho_x(c);
  rho_y(c);
  for (const char* name : {"X_p", "Y_p"}) {
    const matrix& M = std::string(name) == "X_p" ? c.X_p : c.Y_p;
    int it_fast = 0, it_literal = 0;
    const figure fast = time_it(quick ? 5 : 9, 20, [&] {
      matrix E = QR_algorithm(c, M, &it_fast);
      erase_matrix(c, &E);
    });
    const figure lit = time_it(quick ? 2 : 3, 1, [&] {
      matrix E = literal::QR_algorithm(c, M, &it_literal);
      erase_matrix(c, &E);
    });
    print(std::string("qr_fast.") + name + ".N20", fast,
          std::string("QR_algorithm of ") + name + ", n=41, " + std::to_string(it_fast) +
              " iterations, threads=1");
    print(std::string("qr_literal.") + name + ".N20", lit,
          std::string("literal embedded-reflector QR_algorithm of ") + name + ", n=41, " +
              std::to_string(it_literal) + " iterations, threads=1");
  }
  set_thread_count(every_thread());
}

#ifdef DUOWALK_HAVE_LAPACK
// zheev on a copy of M (jobz 'N' or 'V'); the eigenvalues into w, the
// eigenvectors (when asked) into *vectors. Workspace is made before the clock
// starts; only the call itself is timed, into *seconds.
void zheev_timed(const matrix& M, char jobz, std::vector<double>& w, std::vector<complex>* vectors,
                 double* seconds) {
  const int n = M.cols;
  w.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0) return;  // an empty block: nothing to solve
  std::vector<complex> a(M.data, M.data + static_cast<std::size_t>(n) * n);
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
};

// The block of M on the indices whose row or column holds a nonzero element.
matrix occupied_block(context& c, const matrix& M) {
  const int n = M.cols;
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
  matrix B;
  new_matrix(c, &B, m, m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) at(B, i, j) = at(M, kept[i], kept[j]);
  return B;
}

matrix copy_of(context& c, const matrix& M) {
  matrix D;
  new_matrix(c, &D, M.rows, M.cols);
  copy_matrix(D, M);
  return D;
}

instant_spectra spectra_of_instant(context& c) {
  instant_spectra S;
  record_observables(c, 0);  // rho_c
  rho_x(c);
  rho_y(c);
  S.brief = {copy_of(c, c.rho_c), copy_of(c, c.X_p), copy_of(c, c.Y_p)};
  S.rho_c_vectors = copy_of(c, c.rho_c);
  S.occupied = {occupied_block(c, c.X_p), occupied_block(c, c.Y_p)};
  const int n1 = c.Nodes1D;
  // R_k from rho_c's eigenvector k scaled by 1 / sqrt|lambda_k|.
  std::vector<double> w;
  std::vector<complex> Z;
  double unused = 0.0;
  zheev_timed(c.rho_c, 'V', w, &Z, &unused);
  for (int k = 0; k < 4; ++k) {
    matrix R, e;
    new_matrix(c, &R, n1, n1);
    new_matrix(c, &e, 4, 1);
    const double q = w[k] * w[k];
    const double s = q <= 1e-10 ? 1.0 : std::sqrt(std::sqrt(q));
    for (int l = 0; l < 4; ++l) e.data[l] = complex{Z[4 * k + l].re / s, Z[4 * k + l].im / s};
    rho_x_coin(c, R, e);
    erase_matrix(c, &e);
    S.rest.push_back(R);
    S.occupied.push_back(occupied_block(c, R));
  }
  for (int q = 0; q < n1; ++q) {
    const complex* F = c.s1.amp.data() + 4 * static_cast<std::size_t>(q) * n1;
    double p = 0.0;
    for (int e = 0; e < 4 * n1; ++e) p += c_abs_sq(F[e]);
    if (p == 0.0) continue;
    matrix g;
    new_matrix(c, &g, 4, 4);
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        complex acc{0.0, 0.0};
        for (int y = 0; y < n1; ++y) acc = c_sum(acc, c_mult(c_conj(F[4 * y + a]), F[4 * y + b]));
        at(g, a, b) = complex{acc.re / p, acc.im / p};
      }
    S.rest.push_back(g);
  }
  return S;
}

void erase_spectra(context& c, instant_spectra& S) {
  for (matrix& m : S.brief) erase_matrix(c, &m);
  for (matrix& m : S.rest) erase_matrix(c, &m);
  for (matrix& m : S.occupied) erase_matrix(c, &m);
  erase_matrix(c, &S.rho_c_vectors);
}

// LAPACK alone on the spectra of every instant of the every-observable run
// (N = 100, instants 0 .. 20), one thread: the median, min and max of `reps`
// solves of each instant's set, summed over the instants and divided by 21,
// so that it compares with that run's seconds per instant.
void lapack_alone(bool quick) {
  set_thread_count(1);
  const int reps = quick ? 3 : 5, instants = 21;
  auto ctx = hadamard_walk(100);
  context& c = *ctx;
  figure brief, all, occupied;
  const auto add = [&](figure& total, const std::vector<double>& t) {
    const figure f = summarise(t);
    total.median += f.median / instants;
    total.min += f.min / instants;
    total.max += f.max / instants;
  };
  std::vector<double> w;
  std::vector<complex> Z;
  for (int t = 0; t < instants; ++t) {
    if (t > 0) step(c, c.s1, c.s2);
    instant_spectra S = spectra_of_instant(c);
    std::vector<double> tb, ta, to;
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
      if (r > 0) {
        tb.push_back(b);
        ta.push_back(a);
        to.push_back(o);
      }
    }
    add(brief, tb);
    add(all, ta);
    add(occupied, to);
    erase_spectra(c, S);
  }
  print("lapack_brief.N100", brief,
        "zheev on rho_c (4), X_p, Y_p (201) per instant of O (mean of instants 0..20), threads=1");
  print("lapack_all.N100", all,
        "zheev on every spectrum of an O instant: rho_c x2, X_p, Y_p, 4 R (201), a 4 x 4 "
        "Gram per outcome with p(a) != 0; mean of instants 0..20, threads=1");
  print("lapack_occupied.N100", occupied,
        "the same with X_p, Y_p and the R cut to their occupied blocks; mean of instants "
        "0..20, threads=1");
  set_thread_count(every_thread());
}
#endif

}  // namespace
}  // namespace duowalk

int main(int argc, char** argv) {
  using namespace duowalk;
  bool quick = false;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(argv[a], "--threads=", 10) == 0 && std::atoi(argv[a] + 10) > 0) {
      all_threads = std::atoi(argv[a] + 10);
    } else {
      std::fprintf(stderr, "usage: bounds_bench [--quick] [--threads=T]\n");
      return 2;
    }
  }
  std::printf("# key                      median     min        max        (seconds)  what\n");
  memory_bound(quick);
  whole_instant(quick);
  qr_ratio(quick);
#ifdef DUOWALK_HAVE_LAPACK
  lapack_alone(quick);
#else
  std::printf("# no LAPACK in this build: the LAPACK bound is not measured\n");
#endif
  return 0;
}
