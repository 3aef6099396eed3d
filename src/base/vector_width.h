// Whether the kernels with 256-bit (or 512-bit) vectors run. Each such
// kernel has a 128-bit twin that makes the same operations in the same
// order, so the choice changes the speed and never a bit of the results;
// tests switch the wide kernels off to check the narrow ones.
#pragma once

namespace duowalk {

// The coin, the shift and the statistics: when this processor has AVX.
bool wide_vectors_in_use();
// The reflectors of the QR iteration: when it has AVX2.
bool wide_reflectors_in_use();
// The statistics pass on 512-bit vectors: when this processor has AVX-512
// F, VL and DQ (and wide vectors are allowed).
bool vectors_512_in_use();
// Switches all of the above off (false) or back to what the processor
// allows (true).
void allow_wide_vectors(bool allowed);
// Switches the 512-bit kernels alone off (false), the 256-bit ones taking
// their place, or back (true).
void allow_512_bit_vectors(bool allowed);

}  // namespace duowalk
