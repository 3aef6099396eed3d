#include "walk/observe.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/packet.h"
#include "linalg/qr.h"
#include "base/vector_width.h"
#include "observables/probability_log.h"
#include "observables/statistics.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "model/reach.h"
#include "model/state.h"
#include "walk/spectra_pipeline.h"

namespace duowalk {

namespace {

constexpr int upper_index(int a, int b) { return a * 4 - a * (a - 1) / 2 + (b - a); }

// Where one row's pass reads and writes.
struct row_pass_args {
  const complex* amp;
  double* P;
  double* P_av;
  int n1, N, lo2, hi2;
};

// A row's position sums of one node at a time, in locals: the stores into P
// and P_av could otherwise alias them and force every sum through memory at
// every node. Positions as doubles: every product and difference below is
// of whole numbers well inside 2^53, so it is the same exactly as in
// integers.
struct position_sums {
  double px = 0, my = 0, ij = 0, dist = 0;
  void add(double pn, double id, double jd) {
    px += pn;
    my += jd * pn;
    ij += (id * jd) * pn;
    dist += std::abs(id - jd) * pn;
  }
  void put(row_sums& r, double hxy) const {
    r.px = px;
    r.my = my;
    r.ij = ij;
    r.dist = dist;
    r.hxy = hxy;
  }
};

// One walker-1 row p: P and P_av of its nodes and its sums, each in
// increasing j.
row_sums row_pass_narrow(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  row_sums r;
  const double id = p - g.N;
  double jd = g.lo2 - g.N;
  position_sums sums;
  double hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  double* const P = g.P + row;
  double* const P_av = g.P_av + row;
  for (int q = g.lo2; q <= g.hi2; ++q, jd += 1.0) {
    const complex* v = amp + static_cast<std::size_t>(q) * 4;
    // |v0|^2 + |v1|^2 + |v2|^2 + |v3|^2 in that order (none is -0).
    const double pn = ((c_abs_sq(v[0]) + c_abs_sq(v[1])) + c_abs_sq(v[2])) + c_abs_sq(v[3]);
    P[q] = pn;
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

#ifdef DUOWALK_WIDE_VECTORS
// x re + (x.im, x.re) im, each pair of lanes: two entries x conj(y) when re
// holds y.re twice and im (y.im, -y.im).
DUOWALK_PACKET_INLINE packet<2> term(packet<2> x, packet<2> re, packet<2> im) {
  return x * re + swap_parts(x) * im;
}

// The same row with 256-bit vectors, lane by lane the same operations in the
// same order. The six entries of rho_c above the diagonal go two at a time:
// x conj(y) = x y.re + (x.im, x.re) (y.im, -y.im), with x one amplitude in
// both halves and y the pair (v2, v3) as it lies in memory, for (0, 2) (0, 3)
// and (1, 2) (1, 3), and x = (v0 | v2), y = (v1 | v3) for (0, 1) (2, 3). The
// diagonal entries are the |v_a|^2 that P is made of (re re + im im, the real
// part of v_a conj(v_a) to the bit); their imaginary parts, re (-im) + im re,
// are exactly +0 at every node, and so are their sums. The logarithms of the
// joint entropy go four at a time in a loop of their own over the row's P.
DUOWALK_PACKET_INLINE row_sums row_pass_wide_body(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  row_sums r;
  const double id = p - g.N;
  double jd = g.lo2 - g.N;
  // position_sums' px, my, ij and dist side by side, each lane summed as
  // position_sums::add sums it: one vector addition a node, in a register.
  packet<2> sums = splat<2>(0.0);
  double hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  double* const P = g.P + row;
  double* const P_av = g.P_av + row;
  const packet<2> flip = both<2>(1.0, -1.0);
  // The four accumulators, each updated once a node: named one by one and
  // each term made just before its update, so that all stay in registers.
  packet<2> acc02 = splat<2>(0.0), acc12 = acc02, acc01 = acc02, diag = acc02;
  for (int q = g.lo2; q <= g.hi2; ++q, jd += 1.0) {
    const complex* v = amp + static_cast<std::size_t>(q) * 4;
    const packet<2> a01 = load<2>(v), a23 = load<2>(v + 2);
    // (|v0|^2, |v2|^2, |v1|^2, |v3|^2), each re re + im im.
    const packet<2> sq = pair_sums(a01 * a01, a23 * a23);
    const double pn = ((sq[0] + sq[2]) + sq[1]) + sq[3];
    P[q] = pn;
    if (pn == 0.0) continue;
    P_av[q] += pn;
    sums = sums + packet<2>{pn, jd * pn, (id * jd) * pn, std::abs(id - jd) * pn};
    diag = diag + sq;
    const packet<2> re23 = real_parts(a23);
    const packet<2> im23 = imaginary_parts(a23) * flip;
    const packet<2> x0 = broadcast<2>(v);
    acc02 = acc02 + term(x0, re23, im23);
    const packet<2> x1 = broadcast<2>(v + 1);
    acc12 = acc12 + term(x1, re23, im23);
    packet<2> x02 = a01, y13 = a23;
    transpose(x02, y13);
    const packet<2> im13 = imaginary_parts(y13) * flip;
    acc01 = acc01 + term(x02, real_parts(y13), im13);
  }
  // The joint Shannon entropy over the row's P just written, in the same
  // increasing j, with the same operations as the plain pass; four nodes
  // that are all positive normal numbers (no empty node among them) take
  // the vector's logarithms in turn.
  const packet<2> lowest = splat<2>(DBL_MIN), highest = splat<2>(DBL_MAX);
  int q = g.lo2;
  for (; q + 3 <= g.hi2; q += 4) {
    const packet<2> x = load<2>(P + q);
    packet<2> lg;
    log_of_normal<packet<2>, packet_bits<2>>(x, lg);
    const packet<2> t = x * lg / ln2;
    if (all_lanes((x >= lowest) & (x <= highest))) {
      hxy -= t[0];
      hxy -= t[1];
      hxy -= t[2];
      hxy -= t[3];
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      const double pn = x[k];
      if (pn == 0.0) continue;
      hxy -= is_positive_normal(pn) ? t[k] : pn * probability_log(pn) / ln2;
    }
  }
  for (; q <= g.hi2; ++q) {
    const double pn = P[q];
    if (pn != 0.0) hxy -= pn * probability_log(pn) / ln2;
  }
  position_sums{sums[0], sums[1], sums[2], sums[3]}.put(r, hxy);
  // Entries by upper_index: (0,0) 0, (0,1) 1, (0,2) 2, (0,3) 3, (1,1) 4,
  // (1,2) 5, (1,3) 6, (2,2) 7, (2,3) 8, (3,3) 9.
  constexpr int first[3] = {2, 5, 1}, second[3] = {3, 6, 8};
  const packet<2> pairs[3] = {acc02, acc12, acc01};
  for (int k = 0; k < 3; ++k) {
    r.rho[first[k]] = part(pairs[k], 0);
    r.rho[second[k]] = part(pairs[k], 1);
  }
  r.rho[0] = complex{diag[0], 0.0};
  r.rho[7] = complex{diag[1], 0.0};
  r.rho[4] = complex{diag[2], 0.0};
  r.rho[9] = complex{diag[3], 0.0};
  return r;
}
// The row compiled for AVX: its packets never leave the body inlined here.
__attribute__((target("avx"))) row_sums row_pass_wide(const row_pass_args& g, int p) {
  return row_pass_wide_body(g, p);
}
#endif

}  // namespace

// The spectral observables that the switches ask for, after rho_c is built:
// the coin's at once, the rest through the walk's pipeline (or one made for
// this instant alone).
void spectral_observables(simulation& ctx, int t) {
  ctx.series.H_c[t] = entropy(ctx.dens.rho_c);
  ctx.series.S_c[t] = von_neumann_entropy(ctx.options.spectra, ctx.dens.rho_c);
  if (!spectra_read_the_state(ctx.desc)) return;
  if (ctx.pipeline != nullptr) {
    ctx.pipeline->submit(t, ctx.s1);
    return;
  }
  spectra_pipeline now(ctx, 0, 1);
  now.submit(t, ctx.s1);
}

instant_rows begin_instant(simulation& ctx, const state& s, const reach_box& reach) {
  instant_rows in;
  in.amp = s.amp.data();
  in.P = ctx.dist.P.data();
  // Only the reach of the state holds anything to add; P is rewritten over
  // the box it was written in before as well, so none of it goes stale.
  in.box = reach_hull(reach, ctx.dist.P_reach);
  ctx.dist.P_reach = in.box;
  in.rows.resize(static_cast<std::size_t>(std::max(0, in.box.hi1 - in.box.lo1 + 1)));
  if (empty_reach(in.box)) return in;
  const int first_block = in.box.lo1 / marginal_block_rows;
  const int blocks = in.box.hi1 / marginal_block_rows - first_block + 1;
  in.rows_left = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(blocks));
  for (int k = 0; k < blocks; ++k) {
    const int lo = std::max(in.box.lo1, (first_block + k) * marginal_block_rows);
    const int hi = std::min(in.box.hi1, (first_block + k + 1) * marginal_block_rows - 1);
    in.rows_left[k].store(hi - lo + 1, std::memory_order_relaxed);
  }
  in.block_py.resize(static_cast<std::size_t>(blocks) * (in.box.hi2 - in.box.lo2 + 1));
  return in;
}

namespace {

// Column sums of block k of walker 2's marginal, its rows in increasing i.
void sum_marginal_block(const simulation& ctx, instant_rows& in, int k) {
  const reach_box& b = in.box;
  const int w2 = b.hi2 - b.lo2 + 1;
  const int block = b.lo1 / marginal_block_rows + k;
  double* const sums = in.block_py.data() + static_cast<std::size_t>(k) * w2;
  std::fill(sums, sums + w2, 0.0);
  const int lo = std::max(b.lo1, block * marginal_block_rows);
  const int hi = std::min(b.hi1, (block + 1) * marginal_block_rows - 1);
  for (int p = lo; p <= hi; ++p) {
    const double* P_row = in.P + static_cast<std::size_t>(p) * ctx.lat.Nodes1D + b.lo2;
    for (int q = 0; q < w2; ++q) sums[q] += P_row[q];
  }
}

}  // namespace

void observe_row(simulation& ctx, instant_rows& in, int p) {
  const row_pass_args g{in.amp, in.P, ctx.dist.P_av.data(), ctx.lat.Nodes1D, ctx.lat.N, in.box.lo2,
                        in.box.hi2};
  row_sums& r = in.rows[static_cast<std::size_t>(p - in.box.lo1)];
#ifdef DUOWALK_WIDE_VECTORS
  if (wide_vectors_in_use())
    r = row_pass_wide(g, p);
  else
#endif
    r = row_pass_narrow(g, p);
  // The block's last row: every P row of it is written (the others' writes
  // are seen through the count).
  const int k = p / marginal_block_rows - in.box.lo1 / marginal_block_rows;
  if (in.rows_left[k].fetch_sub(1, std::memory_order_acq_rel) == 1) sum_marginal_block(ctx, in, k);
}

instant_totals totals_of_instant(const simulation& ctx, const instant_rows& in) {
  const int N = ctx.lat.N;
  const double ln2 = std::log(2.0);
  const reach_box& b = in.box;
  instant_totals s;
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const row_sums& r = in.rows[static_cast<std::size_t>(p - b.lo1)];
    s.mx += (p - N) * r.px;
    s.my += r.my;
    s.ij += r.ij;
    s.dist += r.dist;
    s.hxy += r.hxy;
    if (r.px != 0) s.hx -= r.px * std::log(r.px) / ln2;
    for (int e = 0; e < 10; ++e) s.rho[e] = c_sum(s.rho[e], r.rho[e]);
  }
  // Walker 2's marginal: the blocks' column sums in order.
  const int w2 = std::max(0, b.hi2 - b.lo2 + 1);
  std::vector<double> py(static_cast<std::size_t>(w2), 0.0);
  for (std::size_t k = 0; k < in.block_py.size() / std::max(1, w2); ++k)
    for (int q = 0; q < w2; ++q) py[static_cast<std::size_t>(q)] += in.block_py[k * w2 + q];
  for (const double v : py)
    if (v != 0) s.hy -= v * std::log(v) / ln2;
  return s;
}

void finish_instant(simulation& ctx, const instant_totals& s, int t) {
  ctx.t_counter = t;
  ctx.series.mean_x[t] = s.mx;
  ctx.series.mean_y[t] = s.my;
  ctx.series.xy_cov[t] += s.ij - s.mx * s.my;
  ctx.series.mean_dist[t] += s.dist;
  ctx.series.H_x[t] += s.hx;
  ctx.series.H_y[t] += s.hy;
  ctx.series.H_xy[t] += s.hxy;
  mutual_info_Shannon(ctx.series, ctx.t_counter);
  for (int a = 0; a < 4; ++a)
    for (int c = a; c < 4; ++c) {
      const complex z = s.rho[upper_index(a, c)];
      at(ctx.dens.rho_c, a, c) = z;
      if (c != a) at(ctx.dens.rho_c, c, a) = c_conj(z);  // rho_c is Hermitian term by term
    }
  spectral_observables(ctx, t);
}

void finish_instant(simulation& ctx, instant_rows& in, int t) {
  finish_instant(ctx, totals_of_instant(ctx, in), t);
}

void record_observables(simulation& ctx, int t) {
  instant_rows in = begin_instant(ctx, ctx.s1, reach_of(ctx.s1, ctx.lat.Nodes1D));
  const reach_box& b = in.box;
  const int rows = std::max(0, b.hi1 - b.lo1 + 1);
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * std::max(0, b.hi2 - b.lo2 + 1);
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
  for (int p = b.lo1; p <= b.hi1; ++p) observe_row(ctx, in, p);
  finish_instant(ctx, in, t);
}

}  // namespace duowalk
