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

#ifdef DUOWALK_HAVE_LAPACK
const lapack_functions& solver() {
  const lapack_functions& f = lapack();
  if (f.zheevd == nullptr) {  // the options let no exact run start without it
    std::fprintf(stderr, "duowalk: exact spectra need LAPACK: %s\n", f.fault.c_str());
    std::abort();
  }
  return f;
}

// One call of the driver of the job: zheev for eigenvalues alone ('N'),
// zheevd for eigenvectors too ('V'); a workspace query where lwork is -1.
void call_driver(char jobz, const int* n, complex* a, double* w, complex* work, const int* lwork,
                 double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info) {
  const char uplo = 'L';
  if (jobz == 'N')
    solver().zheev(&jobz, &uplo, n, a, n, w, work, lwork, rwork, info, 1, 1);
  else
    solver().zheevd(&jobz, &uplo, n, a, n, w, work, lwork, rwork, lrwork, iwork, liwork, info, 1, 1);
}
#endif

#ifdef DUOWALK_HAVE_LAPACK
struct workspace_sizes {
  int lwork = 1, lrwork = 1, liwork = 1;
};

// The driver's workspace query for an n x n matrix and job ('N' or 'V').
const workspace_sizes& sizes_for(int n, char jobz) {
  thread_local std::map<std::pair<int, char>, workspace_sizes> known;
  const auto it = known.find({n, jobz});
  if (it != known.end()) return it->second;
  int info = 0, lwork = -1, lrwork = -1, liwork = -1;
  complex work_size;
  double rwork_size = 0.0;
  int iwork_size = 0;
  std::vector<complex> a(1);
  std::vector<double> w(static_cast<std::size_t>(n));
  call_driver(jobz, &n, a.data(), w.data(), &work_size, &lwork, &rwork_size, &lrwork, &iwork_size,
              &liwork, &info);
  workspace_sizes ws;
  ws.lwork = std::max(1, static_cast<int>(work_size.re));
  // zheev takes 3n - 2 reals and no integers, and answers only for its complex workspace.
  ws.lrwork = jobz == 'N' ? std::max(1, 3 * n - 2) : std::max(1, static_cast<int>(rwork_size));
  ws.liwork = jobz == 'N' ? 1 : std::max(1, iwork_size);
  return known.emplace(std::make_pair(n, jobz), ws).first->second;
}
#endif

// Runs the driver on the n x n block a, which it overwrites (with the
// eigenvectors for jobz 'V').
std::vector<double> solve_in_place(complex* a, int n, char jobz) {
  std::vector<double> w(static_cast<std::size_t>(n));
  if (n == 0) return w;
#ifdef DUOWALK_HAVE_LAPACK
  int info = 0;
  // The workspace LAPACK asks for at this size and job (asked once per thread,
  // size and job: a run solves many matrices of a few sizes), in buffers kept
  // by the thread. The same workspace gives the same numbers.
  const workspace_sizes& ws = sizes_for(n, jobz);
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
  call_driver(jobz, &n, a, w.data(), work.data(), &lwork, rwork.data(), &lrwork, iwork.data(),
              &liwork, &info);
  if (info != 0) {
    // Only a failure to converge can get here; a density matrix never causes it.
    std::fprintf(stderr, "duowalk: the eigen-solver failed (info = %d) on a %d x %d matrix\n", info, n, n);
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
