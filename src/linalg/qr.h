// Eigenvalue estimates of density matrices by the unshifted QR iteration with
// complex Householder reflectors, and the spectral entropy of a diagonal.
#pragma once

#include <vector>

#include "base/matrix.h"
#include "linalg/entropy_method.h"

namespace duowalk {

struct index_range {
  int first;
  int last;
};

// New n x n matrix whose diagonal holds the eigenvalue estimates of A; stops
// when the diagonal's change is <= 1e-5, after 50 iterations at the most.
matrix QR_algorithm(const matrix& A);
// The same; *iterations receives the number of iterations run (1 .. 50).
matrix QR_algorithm(const matrix& A, int* iterations);
// The same for an A whose rows and columns outside `candidates` (in
// increasing order) are known to be zero, as a density matrix's are outside
// the positions a walk has reached: only those are looked at for the zero
// rows and columns the iteration leaves out.
matrix QR_algorithm(const matrix& A, int* iterations, const std::vector<int>& candidates);
// 500 iterations; D gets the estimates, V the accumulated unitary factor.
void QR_algorithm2(const matrix& A, matrix& D, matrix& V);
// -sum |d| ln |d| over diagonal elements with |d|^2 > 1e-10.
double entropy(const matrix& M);
// The same rule over n estimates held one after the other.
double entropy_of_diagonal(const complex* d, int n);

// Von Neumann entropy of density matrix M as the run computes it:
// entropy(QR_algorithm(M)), or, when the run asks for exact spectra, the same
// sum over the eigenvalues of LAPACK's Hermitian eigen-solver.
double von_neumann_entropy(spectra_mode spectra, const matrix& M);
// The same for an M zero outside the rows and columns `candidates` (see QR_algorithm).
double von_neumann_entropy(spectra_mode spectra, const matrix& M,
                           const std::vector<int>& candidates);

}  // namespace duowalk
