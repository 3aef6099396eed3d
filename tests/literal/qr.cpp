#include "literal/qr.h"

#include <cmath>

#include "linalg/householder.h"
#include "linalg/qr.h"

namespace duowalk {

matrix copy_sub_matrix(const matrix& A, const index_range* rows, const index_range* cols) {
  matrix S(rows->last - rows->first + 1, cols->last - cols->first + 1);
  for (int b = 0; b < S.cols(); ++b)
    for (int a = 0; a < S.rows(); ++a) at(S, a, b) = at(A, rows->first + a, cols->first + b);
  return S;
}

matrix I_diag_B2(const matrix& H, const index_range* rows, const index_range* cols, int n) {
  matrix B(n, n);
  identity(B);
  for (int c = cols->first; c < cols->last; ++c)
    for (int r = rows->first; r < rows->last; ++r)
      at(B, r, c) = at(H, r - rows->first, c - cols->first);
  return B;
}

matrix I_diag_B(const matrix& H, int n) {
  matrix B(n, n);
  identity(B);
  for (int b = 0; b < H.cols(); ++b)
    for (int a = 0; a < H.rows(); ++a) at(B, n - H.rows() + a, n - H.cols() + b) = at(H, a, b);
  return B;
}

namespace {

// H = I - 2 v v^H / (v^H v), v = x with e^{i theta} |x| added at element `at_row`.
void reflector_matrix(matrix& H, const matrix& x, int at_row) {
  const double theta = c_angle(x.data()[0]);
  const double r = std::sqrt(vector_norm_sq(x));
  matrix v(x.rows(), 1), w(1, x.rows());
  copy_matrix(v, x);
  // With at_row 0 the added term has the phase of x[0], so the two add up without cancellation.
  // For x = (3, 4): r = 5, v = (8, 4), g = 80, and H x = x - v = (-5, 0).
  v.data()[at_row] =
      c_sum(v.data()[at_row], c_mult(complex{std::cos(theta), std::sin(theta)}, complex{r, 0.0}));
  const double g = vector_norm_sq(v);
  matrix_adjoint(w, v);
  matrix_mult(H, v, w);
  // A zero column gives g = 0; f = 0 then makes H the identity instead of dividing by zero.
  const double f = g != 0.0 ? -2.0 / g : 0.0;
  c_times_matrix(H, H, complex{f, 0.0});
  for (int i = 0; i < H.rows(); ++i) at(H, i, i) = c_sum(at(H, i, i), complex{1.0, 0.0});
}

}  // namespace

void Householder_matrix(matrix& H, const matrix& x) { reflector_matrix(H, x, 0); }

void Householder_matrix2(matrix& H, const matrix& x) { reflector_matrix(H, x, 1); }

matrix QR_decomposition(const matrix& A) {
  qr_engine e;
  qr_load(e, A);
  qr_factor(e);
  matrix Q(A.rows(), A.cols());
  identity(Q);
  qr_apply_Q(e, Q.data(), Q.rows(), Q.cols());
  return Q;
}

double cost_function(const matrix& M) {
  double cost = 0.0;
  for (int i = 0; i < M.cols(); ++i) cost += c_abs_sq(at(M, i, i));
  return cost;
}

}  // namespace duowalk

namespace duowalk::literal {

matrix QR_decomposition(const matrix& A) {
  const int n = A.cols();
  matrix R(A.rows(), A.cols()), T1(A.rows(), A.cols());
  matrix T2(A.rows(), A.cols()), Q(A.rows(), A.cols());
  copy_matrix(R, A);
  identity(Q);
  for (int k = 0; k < n; ++k) {
    const index_range rows{k, n - 1}, cols{k, k};
    matrix x = copy_sub_matrix(R, &rows, &cols);
    matrix H(n - k, n - k);
    Householder_matrix(H, x);
    // The identity part leaves the first k rows, already triangular, as they are.
    matrix B = I_diag_B(H, n);
    matrix_mult(T1, B, R);
    copy_matrix(R, T1);
    matrix_mult(T2, B, Q);
    copy_matrix(Q, T2);
  }
  return Q;
}

matrix QR_algorithm(const matrix& A, int* iterations) {
  const int n = A.cols();
  matrix E(n, n), T(n, n), Ak(n, n), Neg(n, n), Diff(n, n), QH(n, n);
  copy_matrix(Ak, A);
  int done = 0;
  for (int iteration = 1; iteration <= 50; ++iteration) {
    done = iteration;
    matrix Q = literal::QR_decomposition(Ak);
    matrix_adjoint(QH, Q);
    // Q multiplies from the left, so E is the triangular factor itself, and T = E Q^H is the next
    // iterate.
    matrix_mult(E, Q, Ak);
    matrix_mult(T, E, QH);
    // The old iterate has to be negated before Ak is overwritten, as Diff is new minus old.
    c_times_matrix(Neg, Ak, complex{-1.0, 0.0});
    copy_matrix(Ak, T);
    matrix_sum(Diff, Neg, T);
    const double cost = cost_function(Diff);
    // Only the diagonal counts: changes of 0.001 and 0.002 cost 5e-6 and stop the loop.
    if (cost <= std::pow(10.0, -5.0)) break;
  }
  // The reflectors leave the diagonal with its sign turned: Ak = diag(2, 1) gives Q = -I and E =
  // diag(-2, -1), negated here to 2 and 1.
  for (int i = 0; i < E.cols(); ++i) at(E, i, i) = complex{-at(E, i, i).re, -at(E, i, i).im};
  if (iterations != nullptr) *iterations = done;
  return E;
}

void QR_algorithm2(const matrix& A, matrix& D, matrix& V) {
  const int n = A.cols();
  matrix W(A.cols(), A.rows());
  identity(W);
  copy_matrix(V, W);
  matrix Ak(n, n), M(n, n), QH(n, n);
  copy_matrix(Ak, A);
  for (int iteration = 1; iteration <= 500; ++iteration) {
    matrix Q = literal::QR_decomposition(Ak);
    matrix_adjoint(QH, Q);
    // Later factors go on the left, so V A V^H equals the current iterate and the eigenvectors are
    // approached by the columns of V^H.
    matrix_mult(W, Q, V);
    copy_matrix(V, W);
    matrix_mult(D, Q, Ak);
    matrix_mult(M, D, QH);
    copy_matrix(Ak, M);
  }
  for (int i = 0; i < D.cols(); ++i) at(D, i, i) = complex{-at(D, i, i).re, -at(D, i, i).im};
}

}  // namespace duowalk::literal
