// How the von Neumann entropies take their spectra: the unshifted QR
// iteration with its early stop, or LAPACK's Hermitian eigen-solver.
#pragma once

namespace duowalk {

enum class spectra_mode { qr, exact };

}  // namespace duowalk
