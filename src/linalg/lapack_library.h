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
using zheev_type = void(const char* jobz, const char* uplo, const int* n, complex* a,
                        const int* lda, double* w, complex* work, const int* lwork, double* rwork,
                        int* info, std::size_t jobz_len, std::size_t uplo_len);
using zherk_type = void(const char* uplo, const char* trans, const int* n, const int* k,
                        const double* alpha, const complex* a, const int* lda, const double* beta,
                        complex* c, const int* ldc, std::size_t uplo_len, std::size_t trans_len);

struct lapack_functions {
  zheevd_type* zheevd = nullptr;  // eigenvalues and eigenvectors
  zheev_type* zheev = nullptr;    // eigenvalues alone: the fastest driver measured for them
  zherk_type* zherk = nullptr;
  std::string fault;  // why there is none ("" when every function is there)
};

// Opens the library once (from whichever thread asks first) and returns its
// functions, or the fault.
const lapack_functions& lapack();

}  // namespace duowalk
