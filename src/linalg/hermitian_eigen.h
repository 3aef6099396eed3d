// Exact spectra of Hermitian matrices from LAPACK (eigenvalues alone by the
// reduction to a tridiagonal matrix, zhetd2 and dsterf, or by rotations up to
// 4 x 4; zheevd with eigenvectors), for the runs that ask for exact spectra
// instead of the QR iteration's estimates.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/matrix.h"

namespace duowalk {

// True when LAPACK's solver is at hand: the build has it and, where the
// library is opened at run time, it could be opened (which this does, once).
bool exact_spectra_available();
// Why it is not ("" when it is).
std::string exact_spectra_fault();

// Eigenvalues of the Hermitian n x n matrix M (its lower triangle is read),
// in increasing order. M is not changed.
std::vector<double> hermitian_eigenvalues(const matrix& M);
// The same, overwriting M (a scratch copy the caller no longer needs).
std::vector<double> hermitian_eigenvalues_in_place(matrix_view M);

// Eigenvalues in increasing order and unit eigenvectors: column k of the
// n x n column-major block *vectors belongs to eigenvalue k.
std::vector<double> hermitian_eigen(const matrix& M, std::vector<complex>* vectors);

// G^T's lower triangle into the m x m column-major block C, with G(i, j) =
// sum_e x_i[e] conj(x_j[e]) the Gram matrix of the m rows x_i = rows +
// stride i of len entries (stride >= len): one Hermitian rank-k update of
// BLAS. G^T = conj(G) has G's spectrum.
void gram_lower_transposed(const complex* rows, std::size_t stride, int m, int len, complex* C);

// -sum |lambda| ln |lambda| over the eigenvalues with lambda^2 > 1e-10: the
// threshold rule of the QR estimates' entropy, applied to exact eigenvalues.
double spectrum_entropy(const std::vector<double>& lambda);

}  // namespace duowalk
