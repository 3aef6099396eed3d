/*
 * Finds eigenvalue estimates of a square matrix by repeated Householder QR steps. The
 * decomposition returns the product Q of its reflectors, with Q A upper triangular. Both
 * iterations then replace Ak by Q Ak Q^H, which keeps the eigenvalues, and read the estimates from
 * the diagonal of Q Ak. One stops on a small change or after 50 rounds; the other runs 500 rounds
 * and also gathers the product of the factors.
 */
#include "qr_literal.h"

#include <cmath>

#include "linalg/qr.h"

namespace duowalk::literal {

matrix QR_decomposition(const matrix& A) {
  const int n = A.cols;
  matrix R, T1, T2, Q;
  new_matrix(&R, A.rows, A.cols);
  new_matrix(&T1, A.rows, A.cols);
  new_matrix(&T2, A.rows, A.cols);
  new_matrix(&Q, A.rows, A.cols);
  copy_matrix(R, A);
  identity(Q);
  for (int k = 0; k < n; ++k) {
    const index_range rows{k, n - 1}, cols{k, k};
    matrix x = copy_sub_matrix(R, &rows, &cols);
    matrix H;
    new_matrix(&H, n - k, n - k);
    Householder_matrix(H, x);
    matrix B = I_diag_B(H, n);
    matrix_mult(T1, B, R);
    copy_matrix(R, T1);
    // Each new reflector goes on the left, as it does for R, so R = Q A holds after each step.
    matrix_mult(T2, B, Q);
    copy_matrix(Q, T2);
    erase_matrix(&H);
    erase_matrix(&B);
    erase_matrix(&x);
  }
  erase_matrix(&R);
  erase_matrix(&T1);
  erase_matrix(&T2);
  return Q;
}

matrix QR_algorithm(const matrix& A, int* iterations) {
  const int n = A.cols;
  matrix E, T, Ak, Neg, Diff, QH;
  for (matrix* m : {&E, &T, &Ak, &Neg, &Diff, &QH}) new_matrix(m, n, n);
  copy_matrix(Ak, A);
  int done = 0;
  for (int iteration = 1; iteration <= 50; ++iteration) {
    done = iteration;
    matrix Q = literal::QR_decomposition(Ak);
    matrix_adjoint(&QH, Q);
    matrix_mult(E, Q, Ak);
    matrix_mult(T, E, QH);
    // The old iterate is negated before Ak is overwritten, so that Diff becomes new minus old.
    c_times_matrix(Neg, Ak, complex{-1.0, 0.0});
    copy_matrix(Ak, T);
    erase_matrix(&Q);
    matrix_sum(Diff, Neg, T);
    const double cost = cost_function(Diff);
    if (cost <= std::pow(10.0, -5.0)) break;
  }
  for (matrix* m : {&Ak, &Neg, &Diff, &T, &QH}) erase_matrix(m);
  // A reflector turns a positive pivot into its negative: the 1 x 1 input 0.7 leaves -0.7 in E,
  // and this restores 0.7.
  for (int i = 0; i < E.cols; ++i) at(E, i, i) = complex{-at(E, i, i).re, -at(E, i, i).im};
  if (iterations != nullptr) *iterations = done;
  return E;
}

void QR_algorithm2(const matrix& A, matrix D, matrix V) {
  const int n = A.cols;
  matrix W, Ak, M, QH;
  new_matrix(&W, A.cols, A.rows);
  identity(W);
  copy_matrix(V, W);
  for (matrix* m : {&Ak, &M, &QH}) new_matrix(m, n, n);
  copy_matrix(Ak, A);
  for (int iteration = 1; iteration <= 500; ++iteration) {
    matrix Q = literal::QR_decomposition(Ak);
    matrix_adjoint(&QH, Q);
    matrix_mult(W, Q, V);
    copy_matrix(V, W);
    matrix_mult(D, Q, Ak);
    matrix_mult(M, D, QH);
    copy_matrix(Ak, M);
    erase_matrix(&Q);
  }
  for (matrix* m : {&W, &Ak, &M, &QH}) erase_matrix(m);
  for (int i = 0; i < D.cols; ++i) at(D, i, i) = complex{-at(D, i, i).re, -at(D, i, i).im};
}

}  // namespace duowalk::literal
