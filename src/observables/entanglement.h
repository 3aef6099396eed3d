// Entanglement of formation of the walkers' positions over the
// eigen-decomposition of the coin state rho_c (natural-log units).
#pragma once

#include <vector>

#include "base/complex.h"
#include "linalg/qr.h"
#include "model/lattice.h"
#include "model/state.h"
#include "observables/density_matrices.h"

namespace duowalk {

// The eigen-decomposition of rho_c it is taken over: lambda[k] and its unit
// eigenvector at vectors[E k .. E k + E) (the QR iteration's, or LAPACK's
// with --spectra exact).
struct coin_decomposition {
  std::vector<complex> lambda, vectors;
};
coin_decomposition decompose_coin_state(const lattice& lat, spectra_mode spectra,
                                        const density_matrices& dens);
// The von Neumann entropy of walker 1's position in the state that
// eigenvector k projects out, on scratch of its own: the conditional states
// may be made side by side, once the reach of the state is known.
double conditional_position_entropy(const lattice& lat, state& psi, spectra_mode spectra,
                                    const coin_decomposition& d, int k);
// Whether the walk is wide enough for the conditional states to be shared
// among threads (its reach known).
bool conditional_states_worth_sharing(const state& psi);
// sum_k S[k] Re lambda[k], in increasing k.
double formation_total(const coin_decomposition& d, const std::vector<double>& S);

// All of the above from the whole-lattice conditional states, side by side:
// the form the packed pieces of observables/packed_state.h agree with.
double Entanglement_of_formation(const lattice& lat, state& psi, spectra_mode spectra,
                                 const density_matrices& dens);

}  // namespace duowalk
