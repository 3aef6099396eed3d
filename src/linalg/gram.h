// The Gram matrix of a set of rows, out(i, j) = sum_e x_i[e] conj(x_j[e]):
// the reduced density matrices are such matrices of blocks of amplitudes.
//
// Every element is the sum that the plain double loop takes, term for term:
// starting from +0, for e = 0, 1, ..., len - 1 in turn
//   re = re + ((xr yr) + (xi yi)),   im = im + ((xi yr) - (xr yi)),
// x = x_i[e], y = x_j[e], each product rounded on its own (no fused
// multiply-add). Only j >= i is summed; out(j, i) = (re, -im) is its
// conjugate and out(i, j) = (re, im) is written after it, so the diagonal
// keeps its own sum. What changes is only which elements are summed side by
// side: the vector lanes hold neighbouring columns j, so neither the lane
// width (128 or 256 bits, base/vector_width.h) nor the sizes change a bit.
//
// One thread: callers run many of these at once, one on each thread.
#pragma once

#include <cstddef>
#include <vector>

#include "base/complex.h"

namespace duowalk {

// Work space of gram_matrix_ordered, grown to the largest it has needed, so
// that repeated calls allocate nothing: a few thousand doubles, and for rows
// of more than 128 entries about m^2 more (the sums of the upper half, kept
// between runs of terms).
struct gram_scratch {
  std::vector<double> work;
};

// out(i, j) = sum_e x_i[e] conj(x_j[e]) for the m rows x_i = rows + stride * i
// of len entries each; out is column-major m x m with leading dimension
// ld >= m, and both halves are written (the lower one the conjugate).
void gram_matrix_ordered(const complex* rows, std::size_t stride, int m, int len, complex* out,
                         int ld, gram_scratch& scratch);
// The same with a work space of its own.
void gram_matrix_ordered(const complex* rows, std::size_t stride, int m, int len, complex* out,
                         int ld);

}  // namespace duowalk
