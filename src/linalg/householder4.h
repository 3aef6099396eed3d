// The QR iteration with eigenvectors on a 4 x 4 matrix (the coin density
// matrix), with every size known at compile time and the whole workspace on
// the stack. It makes the same floating-point operations, in the same order,
// as qr_eigenvectors of the general engine, so D and V agree to the bit.
#pragma once

#include "base/matrix.h"

namespace duowalk {

// How many lanes the arithmetic runs on: the widest the processor has (four
// with AVX2), or two (SSE2, NEON), which every processor has. Both give the
// same bits; tests run each.
enum class lane_width { widest, two };

// A is 4 x 4 and only read; D and V are 4 x 4. After `iterations` >= 1
// iterations D holds the last triangular factor with its diagonal negated
// (the eigenvalue estimates) and V = Q_last ... Q_1.
void qr_eigenvectors_4(const_matrix_view A, int iterations, matrix_view D, matrix_view V,
                       lane_width width = lane_width::widest);

}  // namespace duowalk
