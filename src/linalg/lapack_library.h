// The optimised BLAS/LAPACK the exact spectra call: its Hermitian
// eigen-solvers and the Hermitian rank-k update that builds density matrices
// from their factors. A shared library is opened the first time a run asks
// for it, so that the other runs do not load it at start-up; its own threads
// are held at one, because the program calls it from many threads at once,
// each on a matrix of its own.
#pragma once

#include <cstddef>
#include <string>

#include "base/complex.h"

namespace duowalk {

// Fortran LAPACK/BLAS interfaces; complex*16 is laid out as duowalk::complex,
// two doubles. The trailing arguments are the hidden lengths of the
// character arguments.
using zheevd_type = void(const char* jobz, const char* uplo, const int* n, complex* a,
                         const int* lda, double* w, complex* work, const int* lwork, double* rwork,
                         const int* lrwork, int* iwork, const int* liwork, int* info,
                         std::size_t jobz_len, std::size_t uplo_len);
using zhetd2_type = void(const char* uplo, const int* n, complex* a, const int* lda, double* d,
                         double* e, complex* tau, int* info, std::size_t uplo_len);
using dsterf_type = void(const int* n, double* d, double* e, int* info);
using zherk_type = void(const char* uplo, const char* trans, const int* n, const int* k,
                        const double* alpha, const complex* a, const int* lda, const double* beta,
                        complex* c, const int* ldc, std::size_t uplo_len, std::size_t trans_len);

struct lapack_functions {
  zheevd_type* zheevd = nullptr;  // eigenvalues and eigenvectors
  // Eigenvalues alone, fastest as the unblocked reduction to a tridiagonal
  // matrix and its root-free QL iteration: the blocked drivers (zheev,
  // zheevd, zheevr) call BLAS several times per column, and OpenBLAS takes a
  // lock of the whole process around each call's buffer, which many threads
  // calling at once wait on (at 301 x 301 on 15 threads: 12.9 ms a matrix
  // against zheev's 28.0 ms; alone both take 6.8 ms).
  zhetd2_type* zhetd2 = nullptr;
  dsterf_type* dsterf = nullptr;
  zherk_type* zherk = nullptr;
  std::string fault;  // why there is none ("" when every function is there)
};

// Opens the library once (from whichever thread asks first) and returns its
// functions, or the fault.
const lapack_functions& lapack();

}  // namespace duowalk
