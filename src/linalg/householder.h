// Complex Householder reflectors H = I + f v v^H (f = -2 / v^H v, or 0 for a
// zero column, which makes H the identity) and the unshifted QR iteration
// built on them. A reflector is never formed as a matrix: it is applied to
// the rows or columns it changes, O(m) work per touched row or column, so a
// whole QR decomposition costs O(n^3).
//
// The applications run on 256-bit vectors where the processor has AVX2 and on
// 128-bit ones otherwise, and large matrices are shared among the threads in
// fixed blocks of rows or columns. Every element still gets the same
// operations in the same order, so neither the width nor the number of
// threads changes a bit of the result.
#pragma once

#include <vector>

#include "base/matrix.h"

namespace duowalk {

// v (m entries) = x + e^{i theta} |x| e0, theta the phase of x(0); returns f.
double make_reflector(const complex* x, int m, complex* v);

// Rows k .. k+m-1 of the columns [j0, j1) of the column-major block a
// (column stride ld) become H times themselves.
void reflect_rows(complex* a, int ld, int k, int m, int j0, int j1, const complex* v, double f);

// Columns k .. k+m-1 of the rows [0, rows) of a become themselves times H
// (H is Hermitian, so this is also times H^H). s, scratch of `rows` entries,
// is not used: each block of rows keeps its sums in registers.
void reflect_columns(complex* a, int ld, int rows, int k, int m, const complex* v, double f,
                     complex* s);

// Workspace of the QR iteration on an n x n matrix: the iterate, the
// reflectors of its last decomposition, and the next iterate. Sized once, so
// the iteration itself allocates nothing.
struct qr_engine {
  int n = 0;
  std::vector<complex> ak;    // the iterate; after qr_factor its triangular factor Q ak
  std::vector<complex> next;  // qr_next_iterate: R Q^H
  std::vector<complex> v;     // reflector k in rows k .. n-1 of column k
  std::vector<double> f;      // its scale
  std::vector<complex> s;     // scratch row sums
};

// Sizes the workspace for A (n = A.cols()) and copies A into the iterate.
void qr_load(qr_engine& e, const_matrix_view A);
// ak becomes R = H_{n-1} ... H_0 ak, upper triangular; the reflectors are kept.
void qr_factor(qr_engine& e);
// The columns [0, cols) of the column-major block m (stride ld, n rows)
// become Q m = H_{n-1} ... H_0 m.
void qr_apply_Q(const qr_engine& e, complex* m, int ld, int cols);
// next = R Q^H = R H_0 H_1 ... H_{n-1}, the next iterate of the iteration.
void qr_next_iterate(qr_engine& e);

// `iterations` (>= 1) QR iterations on A (n x n, only read) from V = I: D (n x n)
// gets the last triangular factor with its diagonal negated, the eigenvalue
// estimates; V (n x n) the accumulated factor Q_last ... Q_1, whose conjugated
// rows are the eigenvectors. Any n; the 4 x 4 coin matrix has its own engine.
void qr_eigenvectors(const_matrix_view A, int iterations, matrix_view D, matrix_view V);

}  // namespace duowalk
