#include "linalg/hermitian_eigen.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace duowalk {

#ifdef DUOWALK_HAVE_LAPACK
extern "C" {
// Fortran LAPACK; complex*16 is laid out as duowalk::complex, two doubles.
// The two trailing arguments are the hidden lengths of the character arguments.
void zheevd_(const char* jobz, const char* uplo, const int* n, complex* a, const int* lda,
             double* w, complex* work, const int* lwork, double* rwork, const int* lrwork,
             int* iwork, const int* liwork, int* info, std::size_t jobz_len, std::size_t uplo_len);
}
#endif

namespace {

// Runs zheevd on a copy of M; the copy becomes the eigenvectors when asked.
std::vector<double> solve(const matrix& M, std::vector<complex>* vectors) {
  const int n = M.cols;
  std::vector<double> w(static_cast<std::size_t>(n));
  if (n == 0) return w;
  std::vector<complex> local;
  std::vector<complex>& a = vectors != nullptr ? *vectors : local;
  a.assign(M.data, M.data + static_cast<std::size_t>(n) * n);
#ifdef DUOWALK_HAVE_LAPACK
  const char jobz = vectors != nullptr ? 'V' : 'N';
  const char uplo = 'L';
  int info = 0;
  // Workspace query first, then the solve.
  int lwork = -1, lrwork = -1, liwork = -1;
  complex work_size;
  double rwork_size = 0.0;
  int iwork_size = 0;
  zheevd_(&jobz, &uplo, &n, a.data(), &n, w.data(), &work_size, &lwork, &rwork_size, &lrwork,
          &iwork_size, &liwork, &info, 1, 1);
  lwork = static_cast<int>(work_size.re);
  lrwork = static_cast<int>(rwork_size);
  liwork = iwork_size;
  std::vector<complex> work(static_cast<std::size_t>(lwork < 1 ? 1 : lwork));
  std::vector<double> rwork(static_cast<std::size_t>(lrwork < 1 ? 1 : lrwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork < 1 ? 1 : liwork));
  zheevd_(&jobz, &uplo, &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &lrwork,
          iwork.data(), &liwork, &info, 1, 1);
  if (info != 0) {
    // Only a failure to converge can get here; a density matrix never causes it.
    std::fprintf(stderr, "duowalk: zheevd failed (info = %d) on a %d x %d matrix\n", info, n, n);
    std::abort();
  }
#else
  std::fputs("duowalk: exact spectra need LAPACK, which this build does not have\n", stderr);
  std::abort();
#endif
  return w;
}

}  // namespace

bool exact_spectra_available() {
#ifdef DUOWALK_HAVE_LAPACK
  return true;
#else
  return false;
#endif
}

std::vector<double> hermitian_eigenvalues(const matrix& M) { return solve(M, nullptr); }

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
