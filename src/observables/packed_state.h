// The spectral observables of one instant from a state held apart: the
// entropies of each walker's position state (S_x, S_y), the conditional
// states of the entanglement of formation and the discord's position
// outcomes. Each reads only the state it is given and writes only its own
// result, so that the pieces of many instants may be worked out side by side
// on any threads while the walk goes on; combining them is a fixed sum.
#pragma once

#include <vector>

#include "base/complex.h"
#include "linalg/qr.h"
#include "model/lattice.h"
#include "model/state.h"
#include "observables/discord.h"
#include "observables/entanglement.h"

namespace duowalk {

// The occupied part of a state: the walker-1 positions (rows) and walker-2
// positions (columns) of its reach that hold a nonzero amplitude, and those
// amplitudes packed, amp[(r cols + c) 4 + l] for row rows[r] and column
// cols[c]. Parity and the light cone leave most of a walk's reach empty; what
// is left out holds exact zeros, which add nothing to any sum taken here.
struct occupied_state {
  reach_box box;          // the reach it was packed from
  std::vector<int> rows;  // lattice indices, increasing
  std::vector<int> cols;
  std::vector<complex> amp;
};

// Packs the reach `box` of the amplitudes amp (node-major, n1 x n1 nodes).
void pack_occupied(const complex* amp, int n1, const reach_box& box, occupied_state& out);

// S_x and S_y of the packed state. In qr mode the Gram sums of X_p and Y_p
// are those of the whole-lattice matrices term by term, without their exact
// zeros, so the QR iteration sees the same numbers; in exact mode they are
// BLAS's, and the eigenvalues LAPACK's.
double walker1_position_entropy(spectra_mode spectra, const occupied_state& s);
double walker2_position_entropy(spectra_mode spectra, const occupied_state& s);

// The von Neumann entropy of walker 1's position in the state that
// eigenvector k of rho_c projects out (normalised by sqrt|lambda_k|). With
// `kept` given, its matrix stays there (lower triangle of its transpose,
// over the rows listed in `kept_rows`, packed-row indices), for
// walker1_entropy_from_conditionals.
double conditional_entropy_of(spectra_mode spectra, const occupied_state& s,
                              const coin_decomposition& d, int k,
                              std::vector<complex>* kept = nullptr,
                              std::vector<int>* kept_rows = nullptr);
// Exact mode: S_x from the four conditional matrices kept above, X_p being
// sum_k s_k^2 R_k (s_k^2 = |lambda_k|, or 1 where the projection was not
// scaled) since the eigenvectors of rho_c are an orthonormal basis of the coin.
double walker1_entropy_from_conditionals(const occupied_state& s, const coin_decomposition& d,
                                         const std::vector<complex> (&R)[4],
                                         const std::vector<int> (&rows)[4]);

// Discord outcomes q in [q0, q1) of the reach's rows: o.p[q] and o.S[q].
void outcomes_of(spectra_mode spectra, const occupied_state& s, position_outcomes& o, int q0,
                 int q1);

}  // namespace duowalk
