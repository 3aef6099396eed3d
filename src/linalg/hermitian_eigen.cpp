#include "linalg/hermitian_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "linalg/lapack_library.h"

namespace duowalk {

namespace {

// Matrices of at most this order take the Jacobi rotations below.
constexpr int small_order = 4;

#ifdef DUOWALK_HAVE_LAPACK
const lapack_functions& solver() {
  const lapack_functions& f = lapack();
  if (f.zheevd == nullptr) {  // the options let no exact run start without it
    std::fprintf(stderr, "duowalk: exact spectra need LAPACK: %s\n", f.fault.c_str());
    std::abort();
  }
  return f;
}

// One call of zheevd (eigenvectors too); a workspace query where lwork is -1.
void call_driver(const int* n, complex* a, double* w, complex* work, const int* lwork,
                 double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info) {
  const char jobz = 'V', uplo = 'L';
  solver().zheevd(&jobz, &uplo, n, a, n, w, work, lwork, rwork, lrwork, iwork, liwork, info, 1, 1);
}
#endif

#ifdef DUOWALK_HAVE_LAPACK
struct workspace_sizes {
  int lwork = 1, lrwork = 1, liwork = 1;
};

// zheevd's workspace query for an n x n matrix.
const workspace_sizes& sizes_for(int n) {
  thread_local std::map<int, workspace_sizes> known;
  const auto it = known.find(n);
  if (it != known.end()) return it->second;
  int info = 0, lwork = -1, lrwork = -1, liwork = -1;
  complex work_size;
  double rwork_size = 0.0;
  int iwork_size = 0;
  std::vector<complex> a(1);
  std::vector<double> w(static_cast<std::size_t>(n));
  call_driver(&n, a.data(), w.data(), &work_size, &lwork, &rwork_size, &lrwork, &iwork_size,
              &liwork, &info);
  workspace_sizes ws;
  ws.lwork = std::max(1, static_cast<int>(work_size.re));
  ws.lrwork = std::max(1, static_cast<int>(rwork_size));
  ws.liwork = std::max(1, iwork_size);
  return known.emplace(n, ws).first->second;
}
#endif

// Eigenvalues of a Hermitian matrix of a few rows (the 4 x 4 coin states)
// by cyclic Jacobi rotations on its lower triangle, in increasing order:
// to the rounding of the entries, with no library call (a library call per
// small matrix costs more than the matrix, and takes OpenBLAS's lock).
// Each rotation zeroes one element: with g = a_qp = |g| u, tan(theta) =
// t the smaller root of t^2 + 2 tau t = 1, tau = (a_qq - a_pp) / 2|g|.
std::vector<double> small_hermitian_eigenvalues(complex* a, int n) {
  const auto el = [&](int r, int c) -> complex& { return a[r + static_cast<std::size_t>(n) * c]; };
  std::vector<double> d(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) d[i] = el(i, i).re;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, scale = 0.0;
    for (int c = 0; c < n; ++c) {
      scale += std::abs(d[c]);
      for (int r = c + 1; r < n; ++r) off += c_abs_sq(el(r, c));
    }
    if (off == 0.0 || std::sqrt(off) <= 1e-17 * scale) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const complex g = c_conj(el(q, p));  // a_pq
        const double m = std::hypot(g.re, g.im);
        if (m == 0.0) continue;
        const complex u{g.re / m, g.im / m};
        const double tau = (d[q] - d[p]) / (2.0 * m);
        const double t = (tau >= 0 ? 1.0 : -1.0) / (std::abs(tau) + std::sqrt(1.0 + tau * tau));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c;
        d[p] -= t * m;
        d[q] += t * m;
        el(q, p) = complex{0.0, 0.0};
        for (int r = 0; r < n; ++r) {
          if (r == p || r == q) continue;
          // a_rp and a_rq from the lower triangle (or the conjugate of the upper).
          const complex arp = r > p ? el(r, p) : c_conj(el(p, r));
          const complex arq = r > q ? el(r, q) : c_conj(el(q, r));
          const complex su{s * u.re, s * u.im};
          const complex np =
              c_sum(complex{c * arp.re, c * arp.im}, c_mult(complex{-su.re, su.im}, arq));
          const complex nq = c_sum(c_mult(su, arp), complex{c * arq.re, c * arq.im});
          if (r > p)
            el(r, p) = np;
          else
            el(p, r) = c_conj(np);
          if (r > q)
            el(r, q) = nq;
          else
            el(q, r) = c_conj(nq);
        }
      }
  }
  std::sort(d.begin(), d.end());
  return d;
}

// Runs the driver on the n x n block a, which it overwrites (with the
// eigenvectors for jobz 'V').
std::vector<double> solve_in_place(complex* a, int n, char jobz) {
  std::vector<double> w(static_cast<std::size_t>(n));
  if (n == 0) return w;
  if (jobz == 'N' && n <= small_order) return small_hermitian_eigenvalues(a, n);
#ifdef DUOWALK_HAVE_LAPACK
  int info = 0;
  if (jobz == 'N') {
    // Householder reduction to a real tridiagonal matrix (its diagonal in w),
    // then the tridiagonal matrix's eigenvalues in increasing order.
    thread_local std::vector<double> off;
    thread_local std::vector<complex> tau;
    off.resize(static_cast<std::size_t>(n));
    tau.resize(static_cast<std::size_t>(n));
    const char uplo = 'L';
    solver().zhetd2(&uplo, &n, a, &n, w.data(), off.data(), tau.data(), &info, 1);
    if (info == 0) solver().dsterf(&n, w.data(), off.data(), &info);
  } else {
    // The workspace LAPACK asks for at this size (asked once per thread and
    // size: a run solves many matrices of a few sizes), in buffers kept by
    // the thread. The same workspace gives the same numbers.
    const workspace_sizes& ws = sizes_for(n);
    int lwork = ws.lwork, lrwork = ws.lrwork, liwork = ws.liwork;
    thread_local std::vector<complex> work;
    thread_local std::vector<double> rwork;
    thread_local std::vector<int> iwork;
    const auto at_least = [](auto& buffer, int size) {
      const auto want = static_cast<std::size_t>(size);
      if (buffer.size() < want) buffer.resize(want);
    };
    at_least(work, lwork);
    at_least(rwork, lrwork);
    at_least(iwork, liwork);
    call_driver(&n, a, w.data(), work.data(), &lwork, rwork.data(), &lrwork, iwork.data(), &liwork,
                &info);
  }
  if (info != 0) {
    // Only a failure to converge can get here; a density matrix never causes it.
    std::fprintf(stderr, "duowalk: the eigen-solver failed (info = %d) on a %d x %d matrix\n", info,
                 n, n);
    std::abort();
  }
#else
  (void)a;
  (void)jobz;
  std::fputs("duowalk: exact spectra need LAPACK, which this build does not have\n", stderr);
  std::abort();
#endif
  return w;
}

// Runs the driver on a copy of M; the copy becomes the eigenvectors when asked.
std::vector<double> solve(const matrix& M, std::vector<complex>* vectors) {
  const int n = M.cols();
  std::vector<complex> local;
  std::vector<complex>& a = vectors != nullptr ? *vectors : local;
  a.assign(M.data(), M.data() + static_cast<std::size_t>(n) * n);
  return solve_in_place(a.data(), n, vectors != nullptr ? 'V' : 'N');
}

}  // namespace

bool exact_spectra_available() { return exact_spectra_fault().empty(); }

std::string exact_spectra_fault() { return lapack().fault; }

std::vector<double> hermitian_eigenvalues(const matrix& M) { return solve(M, nullptr); }

std::vector<double> hermitian_eigenvalues_in_place(matrix_view M) {
  return solve_in_place(M.data(), M.cols(), 'N');
}

std::vector<double> hermitian_eigen(const matrix& M, std::vector<complex>* vectors) {
  return solve(M, vectors);
}

void gram_lower_transposed(const complex* rows, std::size_t stride, int m, int len, complex* C) {
  if (m == 0) return;
#ifdef DUOWALK_HAVE_LAPACK
  // C = B^H B for the len x m column-major B whose column i is x_i.
  const char uplo = 'L', trans = 'C';
  const double one = 1.0, zero = 0.0;
  const int k = len, lda = static_cast<int>(stride);
  solver().zherk(&uplo, &trans, &m, &k, &one, rows, &lda, &zero, C, &m, 1, 1);
#else
  (void)rows;
  (void)stride;
  (void)len;
  (void)C;
  std::fputs("duowalk: exact spectra need LAPACK, which this build does not have\n", stderr);
  std::abort();
#endif
}

double spectrum_entropy(const std::vector<double>& lambda) {
  const double negligible = std::pow(10.0, -10.0);
  double S = 0.0;
  for (double l : lambda) {
    if (l * l <= negligible) continue;
    const double a = std::abs(l);
    S = S - a * std::log(a);
  }
  return S;
}

}  // namespace duowalk
