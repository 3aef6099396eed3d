// The QR eigen-solver written out step by step with whole-matrix products:
// every reflector is embedded in an n x n identity and multiplied into R and
// Q, and every iteration creates and erases its scratch matrices. Slow
// (O(n^4) per decomposition) and plain, it is the reference the fast solver
// is checked against.
#pragma once

#include "base/matrix.h"
#include "linalg/qr.h"

namespace duowalk {

// The plain iteration's pieces: a sub-matrix copied out, a reflector embedded
// in an n x n identity (at the bottom right, or over the ranges given), the
// n x n reflector matrix of a column (its phase added at row 0, or at row 1),
// one decomposition's unitary factor, and the squared norm of a diagonal.
matrix copy_sub_matrix(const matrix& A, const index_range* rows, const index_range* cols);
matrix I_diag_B2(const matrix& H, const index_range* rows, const index_range* cols, int n);
matrix I_diag_B(const matrix& H, int n);
void Householder_matrix2(matrix& H, const matrix& x);
void Householder_matrix(matrix& H, const matrix& x);
matrix QR_decomposition(const matrix& A);
double cost_function(const matrix& M);

}  // namespace duowalk

namespace duowalk::literal {

matrix QR_decomposition(const matrix& A);
// *iterations (when given) receives the number of iterations run.
matrix QR_algorithm(const matrix& A, int* iterations = nullptr);
void QR_algorithm2(const matrix& A, matrix& D, matrix& V);

}  // namespace duowalk::literal
