// Dense complex matrices in column-major storage: element (r, c) lives at
// data()[r + rows() * c].
//
// A matrix owns its block: matrix(rows, cols) makes it zero, a copy copies
// the elements, a move hands the block over and leaves an empty matrix, and
// destruction frees it. A routine that makes a matrix returns it; one that
// fills the caller's takes it by reference (matrix&) or as a view.
//
// A view (matrix_view, const_matrix_view) is a shape over a block someone
// else owns: a node's four amplitudes in a state, a small array on the
// stack. The elementary operations below take views, so they work on either;
// a matrix turns into a view of its own block, but a temporary one does not:
// what is written through the view would go with it, and a view kept would
// point at freed memory. Operations write into a destination given first and
// check no dimensions.
#pragma once

#include <type_traits>

#include "base/complex.h"

namespace duowalk {

template <class T>
class basic_matrix_view {
 public:
  constexpr basic_matrix_view() noexcept = default;
  constexpr basic_matrix_view(int rows, int cols, T* data) noexcept
      : rows_(rows), cols_(cols), data_(data) {}
  // A writable view can be read as a constant one.
  template <class U>
  requires(std::is_const_v<T>&& std::is_same_v<
           std::remove_const_t<T>, U>) constexpr basic_matrix_view(basic_matrix_view<U> v) noexcept
      : rows_(v.rows()), cols_(v.cols()), data_(v.data()) {}

  constexpr int rows() const noexcept { return rows_; }
  constexpr int cols() const noexcept { return cols_; }
  constexpr T* data() const noexcept { return data_; }

 private:
  int rows_ = 0;
  int cols_ = 0;
  T* data_ = nullptr;
};

using matrix_view = basic_matrix_view<complex>;
using const_matrix_view = basic_matrix_view<const complex>;

class matrix {
 public:
  matrix() noexcept = default;
  // rows x cols zeros. The block comes from calloc: a large one is fresh
  // zero pages that cost no memory until written, so work matrices that a
  // run never uses stay free.
  explicit matrix(int rows, int cols);
  matrix(const matrix& other);
  matrix(matrix&& other) noexcept : rows_(other.rows_), cols_(other.cols_), data_(other.data_) {
    other.rows_ = other.cols_ = 0;
    other.data_ = nullptr;
  }
  // Into a matrix of the same shape the elements are copied in place.
  matrix& operator=(const matrix& other);
  matrix& operator=(matrix&& other) noexcept;
  ~matrix();

  int rows() const noexcept { return rows_; }
  int cols() const noexcept { return cols_; }
  // nullptr for a default-made (empty) matrix.
  complex* data() noexcept { return data_; }
  const complex* data() const noexcept { return data_; }

  operator matrix_view() & noexcept { return {rows_, cols_, data_}; }
  operator const_matrix_view() const& noexcept { return {rows_, cols_, data_}; }
  operator matrix_view() && = delete;
  operator const_matrix_view() const&& = delete;

 private:
  int rows_ = 0;
  int cols_ = 0;
  complex* data_ = nullptr;
};

inline complex& at(matrix& m, int r, int c) { return m.data()[r + m.rows() * c]; }
inline complex at(const matrix& m, int r, int c) { return m.data()[r + m.rows() * c]; }
template <class T>
inline T& at(basic_matrix_view<T> m, int r, int c) {
  return m.data()[r + m.rows() * c];
}

// Sum of |v(r, 0)|^2 over column 0 only.
double vector_norm_sq(const_matrix_view v);

// Every element of m becomes zero, in place.
void reset_matrix(matrix_view m);

void matrix_mult(matrix_view D, const_matrix_view A, const_matrix_view B);
void matrix_sum(matrix_view D, const_matrix_view A, const_matrix_view B);
void c_times_matrix(matrix_view D, const_matrix_view A, complex z);
void copy_matrix(matrix_view D, const_matrix_view A);
void matrix_adjoint(matrix_view D, const_matrix_view A);
void identity(matrix_view M);

}  // namespace duowalk
