#include "linalg/hermitian_eigen.h"

#ifdef DUOWALK_LAPACK_FILE
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace duowalk {

namespace {

#ifdef DUOWALK_HAVE_LAPACK
// Fortran LAPACK's zheevd; complex*16 is laid out as duowalk::complex, two
// doubles. The two trailing arguments are the hidden lengths of the
// character arguments.
using zheevd_type = void(const char* jobz, const char* uplo, const int* n, complex* a,
                         const int* lda, double* w, complex* work, const int* lwork, double* rwork,
                         const int* lrwork, int* iwork, const int* liwork, int* info,
                         std::size_t jobz_len, std::size_t uplo_len);
}  // namespace
#ifndef DUOWALK_LAPACK_FILE
extern "C" zheevd_type zheevd_;
#endif
namespace {

// LAPACK's solver, or why there is none. With DUOWALK_LAPACK_FILE the
// library is opened the first time a run asks for exact spectra, so that
// the other runs do not load it, BLAS and the Fortran run time at start-up.
struct lapack_solver {
  zheevd_type* zheevd = nullptr;
  std::string fault;
};

const lapack_solver& lapack() {
  static const lapack_solver solver = [] {
    lapack_solver s;
#ifdef DUOWALK_LAPACK_FILE
    void* library = dlopen(DUOWALK_LAPACK_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();  // names the file
      s.fault = why != nullptr ? why : std::string("cannot load ") + DUOWALK_LAPACK_FILE;
      return s;
    }
    s.zheevd = reinterpret_cast<zheevd_type*>(dlsym(library, "zheevd_"));
    if (s.zheevd == nullptr) s.fault = std::string(DUOWALK_LAPACK_FILE) + " has no zheevd_";
#else
    s.zheevd = &zheevd_;
#endif
    return s;
  }();
  return solver;
}

void call_zheevd(const char* jobz, const char* uplo, const int* n, complex* a, const int* lda,
                 double* w, complex* work, const int* lwork, double* rwork, const int* lrwork,
                 int* iwork, const int* liwork, int* info, std::size_t jobz_len,
                 std::size_t uplo_len) {
  zheevd_type* const solve = lapack().zheevd;
  if (solve == nullptr) {  // the options let no exact run start without it
    std::fprintf(stderr, "duowalk: exact spectra need LAPACK: %s\n", lapack().fault.c_str());
    std::abort();
  }
  solve(jobz, uplo, n, a, lda, w, work, lwork, rwork, lrwork, iwork, liwork, info, jobz_len,
        uplo_len);
}
#endif

#ifdef DUOWALK_HAVE_LAPACK
struct workspace_sizes {
  int lwork = 1, lrwork = 1, liwork = 1;
};

// zheevd's workspace query for an n x n matrix and job ('N' or 'V').
const workspace_sizes& sizes_for(int n, char jobz) {
  thread_local std::map<std::pair<int, char>, workspace_sizes> known;
  const auto it = known.find({n, jobz});
  if (it != known.end()) return it->second;
  const char uplo = 'L';
  int info = 0, lwork = -1, lrwork = -1, liwork = -1;
  complex work_size;
  double rwork_size = 0.0;
  int iwork_size = 0;
  std::vector<complex> a(1);
  std::vector<double> w(static_cast<std::size_t>(n));
  call_zheevd(&jobz, &uplo, &n, a.data(), &n, w.data(), &work_size, &lwork, &rwork_size,
              &lrwork, &iwork_size, &liwork, &info, 1, 1);
  workspace_sizes ws;
  ws.lwork = std::max(1, static_cast<int>(work_size.re));
  ws.lrwork = std::max(1, static_cast<int>(rwork_size));
  ws.liwork = std::max(1, iwork_size);
  return known.emplace(std::make_pair(n, jobz), ws).first->second;
}
#endif

// Runs zheevd on the n x n block a, which it overwrites (with the
// eigenvectors for jobz 'V').
std::vector<double> solve_in_place(complex* a, int n, char jobz) {
  std::vector<double> w(static_cast<std::size_t>(n));
  if (n == 0) return w;
#ifdef DUOWALK_HAVE_LAPACK
  const char uplo = 'L';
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
  call_zheevd(&jobz, &uplo, &n, a, &n, w.data(), work.data(), &lwork, rwork.data(), &lrwork,
              iwork.data(), &liwork, &info, 1, 1);
  if (info != 0) {
    // Only a failure to converge can get here; a density matrix never causes it.
    std::fprintf(stderr, "duowalk: zheevd failed (info = %d) on a %d x %d matrix\n", info, n, n);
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

// Runs zheevd on a copy of M; the copy becomes the eigenvectors when asked.
std::vector<double> solve(const matrix& M, std::vector<complex>* vectors) {
  const int n = M.cols();
  std::vector<complex> local;
  std::vector<complex>& a = vectors != nullptr ? *vectors : local;
  a.assign(M.data(), M.data() + static_cast<std::size_t>(n) * n);
  return solve_in_place(a.data(), n, vectors != nullptr ? 'V' : 'N');
}

}  // namespace

bool exact_spectra_available() { return exact_spectra_fault().empty(); }

std::string exact_spectra_fault() {
#ifdef DUOWALK_HAVE_LAPACK
  return lapack().zheevd != nullptr ? std::string() : lapack().fault;
#else
  return "this build of duowalk has none";
#endif
}

std::vector<double> hermitian_eigenvalues(const matrix& M) { return solve(M, nullptr); }

std::vector<double> hermitian_eigenvalues_in_place(matrix_view M) {
  return solve_in_place(M.data(), M.cols(), 'N');
}

std::vector<double> hermitian_eigen(const matrix& M, std::vector<complex>* vectors) {
  return solve(M, vectors);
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
