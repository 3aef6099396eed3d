// Quantum discord from a position measurement of walker 1: the outcome-
// weighted entropy of walker 2's conditional position states.
#pragma once

#include <vector>

#include "base/complex.h"
#include "base/matrix.h"
#include "linalg/qr.h"
#include "model/lattice.h"
#include "model/series.h"
#include "model/state.h"
#include "observables/density_matrices.h"

namespace duowalk {

// S of the normalised conditional state F F^H / pa of one outcome, from its
// n x 4 factor F (row y: walker 2 at the reach's y-th position, its four
// coin amplitudes), pa = ||F||^2; `scaled` is the caller's scratch.
double outcome_entropy(spectra_mode spectra, const complex* F, int n, double pa,
                       std::vector<complex>& scaled);

void Truncated_position_measurement(const lattice& lat, const state& psi, int a, matrix& Y);
void normalize_truncated_position_measurement(matrix& Y, double p);

// The same in parts, on the whole lattice's rows: begin (the reach looked
// for, before any thread reads it), every outcome q of the reach's rows once
// (any order, any thread; `scaled` is the calling thread's scratch), then
// finish. The walk takes the outcomes of the packed state instead
// (observables/packed_state.h outcomes_of); these are what it agrees with.
struct position_outcomes {
  reach_box box;             // the reach of the state
  std::vector<double> p, S;  // [q], q = a + N
};
position_outcomes begin_position_outcomes(const lattice& lat, state& psi);
int outcome_count(const position_outcomes& o);  // the rows box.lo1 .. box.hi1
// Whether the outcomes are many and costly enough to share among threads.
bool outcomes_worth_sharing(spectra_mode spectra, const position_outcomes& o);
void position_outcome(const lattice& lat, const state& psi, spectra_mode spectra,
                      position_outcomes& o, int q, std::vector<complex>& scaled);
void finish_position_outcomes(const lattice& lat, const state& psi, series_set& series,
                              density_matrices& dens, const position_outcomes& o, int t);
void quantum_discord_calc(series_set& series, int t);

}  // namespace duowalk
