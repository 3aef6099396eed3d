#include "base/matrix.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace duowalk {

double vector_norm_sq(const matrix& v) {
  double s = 0.0;
  for (int r = 0; r < v.rows; ++r) s += c_abs_sq(v.data[r]);
  return s;
}

void new_matrix(matrix* m, int rows, int cols) {
  m->rows = rows;
  m->cols = cols;
  // calloc: a large block comes as fresh zero pages that cost no memory until
  // written, so work matrices that a run never uses stay free.
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  m->data = static_cast<complex*>(std::calloc(n == 0 ? 1 : n, sizeof(complex)));
  if (m->data == nullptr) throw std::bad_alloc();
}

void reset_matrix(matrix* m) {
  const long n = static_cast<long>(m->rows) * m->cols;
  for (long e = 0; e < n; ++e) m->data[e] = complex{0.0, 0.0};
}

void erase_matrix(matrix* m) {
  std::free(m->data);
  m->data = nullptr;
  m->cols = 0;
  m->rows = 0;
}

void matrix_mult(matrix D, const matrix& A, const matrix& B) {
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < B.cols; ++j) {
      complex acc{0.0, 0.0};
      for (int k = 0; k < A.cols; ++k)
        acc = c_sum(acc, c_mult(at(A, i, k), B.data[k + B.rows * j]));
      at(D, i, j) = acc;
    }
}

void matrix_sum(matrix D, const matrix& A, const matrix& B) {
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < B.cols; ++j) at(D, i, j) = c_sum(at(A, i, j), at(B, i, j));
}

void c_times_matrix(matrix D, const matrix& A, complex z) {
  for (int i = 0; i < D.rows; ++i)
    for (int j = 0; j < D.cols; ++j) at(D, i, j) = c_mult(z, at(A, i, j));
}

void copy_matrix(matrix D, const matrix& A) {
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) at(D, i, j) = at(A, i, j);
}

void matrix_adjoint(matrix* D, const matrix& A) {
  for (int i = 0; i < D->rows; ++i)
    for (int j = 0; j < D->cols; ++j) at(*D, i, j) = c_conj(at(A, j, i));
}

void identity(matrix M) {
  for (int i = 0; i < M.cols; ++i) at(M, i, i) = complex{1.0, 0.0};
}

void matrix_transpose(matrix D, const matrix& A) {
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) at(D, j, i) = at(A, i, j);
}

void matrix_conj(matrix D, const matrix& A) {
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) at(D, i, j) = c_conj(at(A, i, j));
}

void print_matrix(const matrix& M) {
  for (int r = 0; r < M.rows; ++r) {
    std::printf("| ");
    for (int c = 0; c < M.cols; ++c) std::printf("%f +i%f ", at(M, r, c).re, at(M, r, c).im);
    std::printf("|\n");
  }
  std::printf("\n");
}

}  // namespace duowalk
