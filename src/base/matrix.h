// Dense complex matrices in column-major storage: element (r, c) lives at
// data[r + rows * c]. A matrix record is a handle; exactly one holder erases
// its block. Operations write into a caller-made destination given first and
// check no dimensions.
#pragma once

#include "base/complex.h"

namespace duowalk {

struct matrix {
  int rows = 0;
  int cols = 0;
  complex* data = nullptr;
};

inline complex& at(matrix& m, int r, int c) { return m.data[r + m.rows * c]; }
inline complex at(const matrix& m, int r, int c) { return m.data[r + m.rows * c]; }

// Sum of |v(r, 0)|^2 over column 0 only.
double vector_norm_sq(const matrix& v);

// Life cycle: new_matrix makes a zeroed block that erase_matrix frees.
void new_matrix(matrix* m, int rows, int cols);
void reset_matrix(matrix* m);
void erase_matrix(matrix* m);

void matrix_mult(matrix D, const matrix& A, const matrix& B);
void matrix_sum(matrix D, const matrix& A, const matrix& B);
void c_times_matrix(matrix D, const matrix& A, complex z);
void copy_matrix(matrix D, const matrix& A);
void matrix_adjoint(matrix* D, const matrix& A);
void identity(matrix M);
void matrix_transpose(matrix D, const matrix& A);
void matrix_conj(matrix D, const matrix& A);
void print_matrix(const matrix& M);

}  // namespace duowalk
