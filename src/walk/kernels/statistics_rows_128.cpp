// The statistics pass of one row with plain doubles: what every processor
// runs (and clang's builds on every processor), and the twin the wider
// passes are checked against.
#include "observables/probability_log.h"
#include "walk/kernels/statistics_rows.h"

namespace duowalk {

namespace {

// One walker-1 row p: P and P_av of its nodes and its sums, each in
// increasing j.
template <bool keep_P, bool sum_py>
row_sums row_pass_narrow(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  row_sums r;
  const double id = p - g.N;
  double jd = g.lo2 - g.N;
  position_sums sums;
  double hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  double* const P = g.P_row;
  double* const py = g.py;
  double* const P_av = g.P_av + row;
  for (int q = g.lo2; q <= g.hi2; ++q, jd += 1.0) {
    const complex* v = amp + static_cast<std::size_t>(q) * 4;
    // |v0|^2 + |v1|^2 + |v2|^2 + |v3|^2 in that order (none is -0).
    const double pn = ((c_abs_sq(v[0]) + c_abs_sq(v[1])) + c_abs_sq(v[2])) + c_abs_sq(v[3]);
    if constexpr (keep_P) P[q] = pn;
    if constexpr (sum_py) py[q] += pn;
    // An empty node (outside the light cone, or of the wrong parity) adds
    // exactly nothing to any sum below.
    if (pn == 0.0) continue;
    P_av[q] += pn;
    sums.add(pn, id, jd);
    hxy -= pn * probability_log(pn) / ln2;
    int e = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b, ++e) r.rho[e] = c_sum(r.rho[e], c_mult(v[a], c_conj(v[b])));
  }
  sums.put(r, hxy);
  return r;
}

row_sums row_pass_128(const row_pass_args& g, int p, bool keep_P, bool sum_py) {
  if (keep_P)
    return sum_py ? row_pass_narrow<true, true>(g, p) : row_pass_narrow<true, false>(g, p);
  return sum_py ? row_pass_narrow<false, true>(g, p) : row_pass_narrow<false, false>(g, p);
}

}  // namespace

statistics_row_kernels statistics_rows_128() { return {row_pass_128}; }

}  // namespace duowalk
