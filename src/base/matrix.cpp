/*
 * Gives matrix its ownership of one C-allocated block and implements the elementary operations as
 * plain loops over views. Construction and copying obtain the block from calloc or malloc, and
 * assignment and destruction release it with free, so data_ must never hold memory from new. The
 * operations allocate nothing: the caller supplies a destination of the right shape.
 */
#include "base/matrix.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace duowalk {

namespace {

// Widened before multiplying: 50000 x 50000 is 2.5e9 elements, beyond a 32-bit int.
std::size_t elements(int rows, int cols) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

// calloc of n elements (one for an empty shape, so that a made matrix always
// has a block).
complex* zeroed_block(std::size_t n) {
  void* p = std::calloc(n == 0 ? 1 : n, sizeof(complex));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<complex*>(p);
}

// A block holding a copy of the n elements at from (which may be null only
// when there is nothing to copy).
complex* copied_block(const complex* from, std::size_t n) {
  void* p = std::malloc((n == 0 ? 1 : n) * sizeof(complex));
  if (p == nullptr) throw std::bad_alloc();
  if (n != 0) std::memcpy(p, from, n * sizeof(complex));
  return static_cast<complex*>(p);
}

}  // namespace

matrix::matrix(int rows, int cols)
    : rows_(rows), cols_(cols), data_(zeroed_block(elements(rows, cols))) {}

// An empty source leaves data_ null, whereas a made 0 x n matrix still gets a block.
matrix::matrix(const matrix& other) : rows_(other.rows_), cols_(other.cols_) {
  if (other.data_ != nullptr) data_ = copied_block(other.data_, elements(rows_, cols_));
}

matrix& matrix::operator=(const matrix& other) {
  if (this == &other) return *this;
  // Reusing the block keeps existing views of this matrix valid; the path below replaces it.
  if (data_ != nullptr && other.data_ != nullptr && rows_ == other.rows_ && cols_ == other.cols_) {
    std::memcpy(static_cast<void*>(data_), other.data_, elements(rows_, cols_) * sizeof(complex));
    return *this;
  }
  // Copied before the old block is freed, so a bad_alloc leaves this matrix unchanged.
  matrix copy(other);
  return *this = std::move(copy);
}

matrix& matrix::operator=(matrix&& other) noexcept {
  if (this == &other) return *this;
  std::free(data_);
  rows_ = other.rows_;
  cols_ = other.cols_;
  data_ = other.data_;
  // The source must give up the pointer, or both destructors would free it.
  other.rows_ = other.cols_ = 0;
  other.data_ = nullptr;
  return *this;
}

matrix::~matrix() { std::free(data_); }

double vector_norm_sq(const_matrix_view v) {
  double s = 0.0;
  for (int r = 0; r < v.rows(); ++r) s += c_abs_sq(v.data()[r]);
  return s;
}

void reset_matrix(matrix_view m) {
  const long n = static_cast<long>(m.rows()) * m.cols();
  complex* d = m.data();
  for (long e = 0; e < n; ++e) d[e] = complex{0.0, 0.0};
}

// D must not overlap A or B, whose elements are still read after D's first ones are written. In B,
// k runs down column j: with two rows, j = 1 reads elements 2 and 3.
void matrix_mult(matrix_view D, const_matrix_view A, const_matrix_view B) {
  for (int i = 0; i < A.rows(); ++i)
    for (int j = 0; j < B.cols(); ++j) {
      complex acc{0.0, 0.0};
      for (int k = 0; k < A.cols(); ++k)
        acc = c_sum(acc, c_mult(at(A, i, k), B.data()[k + B.rows() * j]));
      at(D, i, j) = acc;
    }
}

void matrix_sum(matrix_view D, const_matrix_view A, const_matrix_view B) {
  for (int i = 0; i < A.rows(); ++i)
    for (int j = 0; j < B.cols(); ++j) at(D, i, j) = c_sum(at(A, i, j), at(B, i, j));
}

void c_times_matrix(matrix_view D, const_matrix_view A, complex z) {
  for (int i = 0; i < D.rows(); ++i)
    for (int j = 0; j < D.cols(); ++j) at(D, i, j) = c_mult(z, at(A, i, j));
}

void copy_matrix(matrix_view D, const_matrix_view A) {
  for (int i = 0; i < A.rows(); ++i)
    for (int j = 0; j < A.cols(); ++j) at(D, i, j) = at(A, i, j);
}

// Not for use in place: element (j, i) would be overwritten before it is read.
void matrix_adjoint(matrix_view D, const_matrix_view A) {
  for (int i = 0; i < D.rows(); ++i)
    for (int j = 0; j < D.cols(); ++j) at(D, i, j) = c_conj(at(A, j, i));
}

// Writes the diagonal only, so M must come in zeroed.
void identity(matrix_view M) {
  for (int i = 0; i < M.cols(); ++i) at(M, i, i) = complex{1.0, 0.0};
}

}  // namespace duowalk
