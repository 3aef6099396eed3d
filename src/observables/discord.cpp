#include "observables/discord.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "linalg/factor_qr.h"
#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "base/threads.h"
#include "model/reach.h"

namespace duowalk {

namespace {

// Amplitudes of the nodes (a, -N .. N), walker 1 held at a: 4 per node.
const complex* walker1_row(const lattice& lat, const state& psi, int a) {
  return psi.amp.data() + 4 * static_cast<std::size_t>(a + lat.N) * lat.Nodes1D;
}

}  // namespace

void Truncated_position_measurement(const lattice& lat, const state& psi, int a, matrix& Y) {
  // Y(i, j) = sum_c psi(a, i, c) conj(psi(a, j, c)); the lower half is the
  // conjugate of the upper, term by term.
  const complex* row = walker1_row(lat, psi, a);
  const int n1 = lat.Nodes1D;
  for (int j = 0; j < n1; ++j) {
    const complex* pj = row + 4 * static_cast<std::size_t>(j);
    for (int i = 0; i <= j; ++i) {
      const complex* pi_ = row + 4 * static_cast<std::size_t>(i);
      complex acc{0.0, 0.0};
      for (int c = 0; c < lat.Edges; ++c) acc = c_sum(acc, c_mult(pi_[c], c_conj(pj[c])));
      at(Y, j, i) = c_conj(acc);
      at(Y, i, j) = acc;
    }
  }
}

void normalize_truncated_position_measurement(matrix& Y, double p) {
  const std::size_t n = static_cast<std::size_t>(Y.rows()) * Y.cols();
  complex* y = Y.data();
  for (std::size_t e = 0; e < n; ++e) y[e] = complex{y[e].re / p, y[e].im / p};
}

// S of outcome a's normalised conditional state Y(a) = F F^H / p(a), with
// F[y][c] = psi(a, y, c) the (2N+1) x 4 block of amplitudes that walker 1 at
// a owns; p(a) = ||F||^2. The state has rank <= 4, so its spectrum is found
// from the factor: by the QR iteration carried on F / sqrt p(a), or, for
// exact spectra, from the 4 x 4 Gram matrix F^H F / p(a), whose eigenvalues
// are the nonzero eigenvalues of Y(a).
// F holds only the n1 rows of walker 2's positions in the reach: the others
// are zero and add nothing to either spectrum.
double outcome_entropy(spectra_mode spectra, const complex* F, int n1, double pa,
                       std::vector<complex>& scaled) {
  if (pa == 0.0) return 0.0;  // the zero matrix: every estimate is 0
  if (spectra == spectra_mode::exact) {
    complex g[16];
    const matrix_view gram{4, 4, g};
    for (int c = 0; c < 4; ++c)
      for (int d = 0; d < 4; ++d) {
        complex acc{0.0, 0.0};
        for (int y = 0; y < n1; ++y)
          acc = c_sum(acc, c_mult(c_conj(F[4 * static_cast<std::size_t>(y) + c]),
                                  F[4 * static_cast<std::size_t>(y) + d]));
        at(gram, c, d) = complex{acc.re / pa, acc.im / pa};
      }
    return spectrum_entropy(hermitian_eigenvalues_in_place(gram));
  }
  const double s = std::sqrt(pa);
  scaled.resize(4 * static_cast<std::size_t>(n1));
  for (std::size_t e = 0; e < scaled.size(); ++e) scaled[e] = complex{F[e].re / s, F[e].im / s};
  return von_neumann_entropy_factor(scaled.data(), n1, 4);
}

position_outcomes begin_position_outcomes(const lattice& lat, state& psi) {
  position_outcomes o;
  o.box = reach_of(psi, lat.Nodes1D);
  o.p.assign(static_cast<std::size_t>(lat.Nodes1D), 0.0);
  o.S.assign(static_cast<std::size_t>(lat.Nodes1D), 0.0);
  return o;
}

int outcome_count(const position_outcomes& o) { return std::max(0, o.box.hi1 - o.box.lo1 + 1); }

bool outcomes_worth_sharing(spectra_mode spectra, const position_outcomes& o) {
  // Exact spectra of the 4 x 4 Gram matrices cost too little to share out.
  return outcome_count(o) >= parallel_min_sites && spectra != spectra_mode::exact;
}

void position_outcome(const lattice& lat, const state& psi, spectra_mode spectra,
                      position_outcomes& o, int q, std::vector<complex>& scaled) {
  const reach_box& b = o.box;
  const int w2 = b.hi2 - b.lo2 + 1;
  const int a = q - lat.N;
  // p(a): probability of finding walker 1 at a.
  const complex* row = walker1_row(lat, psi, a) + 4 * static_cast<std::size_t>(b.lo2);
  double pa = 0.0;
  for (int y = 0; y < w2; ++y)
    for (int c = 0; c < 4; ++c) pa += c_abs_sq(row[4 * static_cast<std::size_t>(y) + c]);
  o.p[q] = pa;
  o.S[q] = outcome_entropy(spectra, row, w2, pa, scaled);
}

void finish_position_outcomes(const lattice& lat, const state& psi, series_set& series,
                              density_matrices& dens, const position_outcomes& o, int t) {
  const int n1 = lat.Nodes1D;
  // Y_pos is left holding the last outcome's conditional state.
  Truncated_position_measurement(lat, psi, lat.N, dens.Y_pos);
  if (o.p[n1 - 1] != 0.0) normalize_truncated_position_measurement(dens.Y_pos, o.p[n1 - 1]);
  for (int q = 0; q < n1; ++q) series.S_y_pi[t] = series.S_y_pi[t] + o.p[q] * o.S[q];
}

void quantum_discord_calc(series_set& series, int t) {
  series.quantum_discord[t] = series.S_x[t] - series.S_c[t] + series.S_y_pi[t];
}

}  // namespace duowalk
