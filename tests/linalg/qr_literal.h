// The QR eigen-solver written out step by step with whole-matrix products:
// every reflector is embedded in an n x n identity and multiplied into R and
// Q, and every iteration creates and erases its scratch matrices. Slow
// (O(n^4) per decomposition) and plain, it is the reference the fast solver
// is checked against.
#pragma once

#include "model/context.h"

namespace duowalk::literal {

matrix QR_decomposition(const matrix& A);
// *iterations (when given) receives the number of iterations run.
matrix QR_algorithm(const matrix& A, int* iterations = nullptr);
void QR_algorithm2(const matrix& A, matrix D, matrix V);

}  // namespace duowalk::literal
