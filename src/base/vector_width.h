// Whether the kernels with 256-bit vectors run. Each such kernel has a
// 128-bit twin that makes the same operations in the same order, so the
// choice changes the speed and never a bit of the results; tests switch the
// wide kernels off to check the narrow ones.
#pragma once

namespace duowalk {

// The coin, the shift and the statistics: when this processor has AVX.
bool wide_vectors_in_use();
// The reflectors of the QR iteration: when it has AVX2.
bool wide_reflectors_in_use();
// Switches both off (false) or back to what the processor allows (true).
void allow_wide_vectors(bool allowed);

}  // namespace duowalk
