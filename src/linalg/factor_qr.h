// The QR iteration of a low-rank density matrix A = F F^H carried on its
// n x r factor F alone. Each reflector of a decomposition of A is fixed by a
// column of the partly reduced matrix R_k = (H_{k-1} .. H_0) A = G_k F^H with
// G_k = (H_{k-1} .. H_0) F, so column k of R_k is G_k times conj(row k of F):
// O(r n) per reflector, and applying it to G is O(r n) as well. The next
// iterate Q A Q^H is (Q F)(Q F)^H, so the iteration goes on with F <- Q F.
// One decomposition costs O(r n^2) instead of O(n^3), with the iterates,
// stop rule, iteration count and estimates of QR_algorithm on the formed
// matrix, to rounding.
#pragma once

#include <vector>

#include "base/complex.h"

namespace duowalk {

// Eigenvalue estimates of A = F F^H, F given row by row (row i at
// F[r i .. r i + r)). estimates[k] receives what QR_algorithm(A) holds at
// (k, k); the result is the number of iterations run (1 .. 50).
int QR_algorithm_factor(const complex* F, int n, int r, std::vector<complex>* estimates);

// Von Neumann entropy of F F^H by that iteration: entropy of its estimates.
double von_neumann_entropy_factor(const complex* F, int n, int r);

}  // namespace duowalk
