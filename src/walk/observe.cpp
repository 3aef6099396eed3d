#include "walk/observe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coins/coin_vectors.h"
#include "linalg/qr.h"
#include "linalg/vector_width.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/entanglement.h"
#include "observables/probability_log.h"
#include "observables/statistics.h"
#include "run/threads.h"
#include "walk/lattice.h"
#include "walk/reach.h"
#include "walk/state.h"

// The vector code of the row pass is always inlined into its kernels, so no
// call passes a vector: GCC's note on the ABI of vector arguments (given at
// the end of the file, for the template) does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// One walker-1 row p: P and P_av of its nodes and its sums, each in
// increasing j. With Wide, the ten products
// of rho_c are taken two at a time in 256-bit vectors, lane by lane the same
// operations as c_sum(acc, c_mult(v[a], c_conj(v[b]))).
template <bool Wide>
[[gnu::always_inline]] inline row_sums row_pass_body(const row_pass_args& g, int p) {
  const double ln2 = std::log(2.0);
  const int i = p - g.N;
  row_sums r;
#ifdef DUOWALK_WIDE_VECTORS
  amp4 acc[5] = {};  // rho pairs (0, 1), (2, 3), ..., (8, 9) of the upper triangle
#endif
  // Positions as doubles: every product and difference below is of whole
  // numbers well inside 2^53, so it is the same exactly as in integers.
  const double id = i;
  double jd = g.lo2 - g.N;
  // The sums and the row's arrays in locals: the stores into P and P_av
  // could otherwise alias them and force every sum through memory at every
  // node.
  double px = 0, my = 0, ij = 0, dist = 0, hxy = 0;
  const std::size_t row = static_cast<std::size_t>(p) * g.n1;
  const complex* const amp = g.amp + row * 4;
  double* const P = g.P + row;
  double* const P_av = g.P_av + row;
  for (int q = g.lo2; q <= g.hi2; ++q, jd += 1.0) {
    const complex* v = amp + static_cast<std::size_t>(q) * 4;
    double pn = 0.0;
    for (int c = 0; c < 4; ++c) pn += c_abs_sq(v[c]);
    P[q] = pn;
    // An empty node (outside the light cone, or of the wrong parity) adds
    // exactly nothing to any sum below.
    if (pn == 0.0) continue;
    P_av[q] += pn;
    px += pn;
    my += jd * pn;
    ij += (id * jd) * pn;
    dist += std::abs(id - jd) * pn;
#ifdef DUOWALK_WIDE_VECTORS
    if constexpr (Wide) {
      // x conj(y) = x y.re + (x.im, x.re) (y.im, -y.im), two entries at once.
#define BOTH(a, b) amp4{(a).re, (a).im, (b).re, (b).im}
      const amp4 X[5] = {BOTH(v[0], v[0]), BOTH(v[0], v[0]), BOTH(v[1], v[1]), BOTH(v[1], v[2]),
                         BOTH(v[2], v[3])};
      const amp4 Y[5] = {BOTH(v[0], v[1]), BOTH(v[2], v[3]), BOTH(v[1], v[2]), BOTH(v[3], v[2]),
                         BOTH(v[3], v[3])};
#undef BOTH
      const amp4 flip = {1.0, -1.0, 1.0, -1.0};
      for (int k = 0; k < 5; ++k)
        acc[k] += X[k] * PICK4(Y[k], 0, 0, 2, 2) +
                  SWAP_PARTS4(X[k]) * (PICK4(Y[k], 1, 1, 3, 3) * flip);
      continue;
    }
#endif
    hxy -= pn * probability_log(pn) / ln2;
    int e = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b, ++e) r.rho[e] = c_sum(r.rho[e], c_mult(v[a], c_conj(v[b])));
  }
#ifdef DUOWALK_WIDE_VECTORS
  if constexpr (Wide) {
    // The joint Shannon entropy over the row's P just written, in the same
    // increasing j and with the same operations as above, the logarithms
    // four at a time (the loop above, free of calls, keeps its sums in
    // registers).
    typedef std::uint64_t bits4 __attribute__((vector_size(32)));
    int q = g.lo2;
    for (; q + 3 <= g.hi2; q += 4) {
      amp4 x;
      std::memcpy(&x, P + q, sizeof x);
      const amp4 term = x * log_of_normal<amp4, bits4>(x) / ln2;
      for (int k = 0; k < 4; ++k) {
        const double pn = x[k];
        if (pn == 0.0) continue;
        hxy -= is_positive_normal(pn) ? term[k] : pn * probability_log(pn) / ln2;
      }
    }
    for (; q <= g.hi2; ++q) {
      const double pn = P[q];
      if (pn != 0.0) hxy -= pn * probability_log(pn) / ln2;
    }
  }
#endif
  r.px = px;
  r.my = my;
  r.ij = ij;
  r.dist = dist;
  r.hxy = hxy;
#ifdef DUOWALK_WIDE_VECTORS
  if constexpr (Wide)
    for (int k = 0; k < 5; ++k) {
      r.rho[2 * k] = complex{acc[k][0], acc[k][1]};
      r.rho[2 * k + 1] = complex{acc[k][2], acc[k][3]};
    }
#endif
  return r;
}

row_sums row_pass_narrow(const row_pass_args& g, int p) { return row_pass_body<false>(g, p); }
#ifdef DUOWALK_WIDE_VECTORS
__attribute__((target("avx"))) row_sums row_pass_wide(const row_pass_args& g, int p) {
  return row_pass_body<true>(g, p);
}
#endif

// The spectral observables that the switches ask for, after rho_c is built.
void spectral_observables(context& ctx, int t) {
  ctx.H_c[t] = entropy(ctx.rho_c);
  ctx.S_c[t] = von_neumann_entropy(ctx, ctx.rho_c);
  if (ctx.vn_x == 1) {
    ctx.S_x[t] = von_neumann_entropy(ctx, ctx.X_p, rho_x(ctx));
  }
  if (ctx.vn_y == 1) {
    ctx.S_y[t] = von_neumann_entropy(ctx, ctx.Y_p, rho_y(ctx));
  }
  const bool vn_all = ctx.vn_m_info == 1 && ctx.vn_x == 1 && ctx.vn_y == 1;
  if (vn_all) mutual_info_von_Neumann(ctx);
  if (vn_all && ctx.q_discord == 1) {
    entropy_truncated_measurements(ctx, t);
    quantum_discord_calc(ctx, t);
  }
  if (ctx.ent_form == 1) ctx.E_f[t] = Entanglement_of_formation(ctx);
}

}  // namespace

void record_observables_literal(context& ctx, int t) {
  ctx.t_counter = t;
  state& s = ctx.s1;
  sum_prop_pos(ctx, s);
  mean_distance_xy(ctx, s);
  mean_value_xy(ctx, s);
  covariance_xy(ctx, s);
  P_av_actualization(ctx);
  position_trace_2D(ctx, s, ctx.N);
  entropy_x(ctx);
  entropy_y(ctx);
  entropy_xy(ctx);
  mutual_info_Shannon(ctx);
  spectral_observables(ctx, t);
}

instant_rows begin_instant(context& ctx, const state& s, const reach_box& reach) {
  instant_rows in;
  in.amp = s.amp.data();
  // Only the reach of the state holds anything to add; P is rewritten over
  // the box it was written in before as well, so none of it goes stale.
  in.box = reach_hull(reach, ctx.P_reach);
  ctx.P_reach = in.box;
  in.rows.resize(static_cast<std::size_t>(std::max(0, in.box.hi1 - in.box.lo1 + 1)));
  return in;
}

void observe_row(context& ctx, instant_rows& in, int p) {
  const row_pass_args g{in.amp, ctx.P.data(), ctx.P_av.data(), ctx.Nodes1D, ctx.N, in.box.lo2,
                        in.box.hi2};
  row_sums& r = in.rows[static_cast<std::size_t>(p - in.box.lo1)];
#ifdef DUOWALK_WIDE_VECTORS
  if (wide_vectors_in_use()) {
    r = row_pass_wide(g, p);
    return;
  }
#endif
  r = row_pass_narrow(g, p);
}

namespace {

// Walker 2's marginal from P over box b: the rows in fixed blocks, each
// block's column sums in increasing i, then the blocks in order; neither
// depends on the number of threads. Columns go to the threads in pieces.
std::vector<double> walker_2_marginal(const context& ctx, const reach_box& b) {
  const int w2 = std::max(0, b.hi2 - b.lo2 + 1);
  std::vector<double> py(static_cast<std::size_t>(w2), 0.0);
  if (empty_reach(b)) return py;
  constexpr int rows_per_block = 16, columns_per_piece = 64;
  const int n1 = ctx.Nodes1D;
  const int pieces = (w2 + columns_per_piece - 1) / columns_per_piece;
  [[maybe_unused]] const long nodes = static_cast<long>(b.hi1 - b.lo1 + 1) * w2;
#pragma omp parallel for schedule(static) if (pieces > 1) \
    num_threads(threads_for_nodes(pieces, nodes))
  for (int piece = 0; piece < pieces; ++piece) {
    const int q0 = b.lo2 + piece * columns_per_piece;
    const int q1 = std::min(b.hi2 + 1, q0 + columns_per_piece);
    double block[columns_per_piece];
    for (int blk = b.lo1 / rows_per_block; blk <= b.hi1 / rows_per_block; ++blk) {
      for (int q = q0; q < q1; ++q) block[q - q0] = 0.0;
      const int p_end = std::min(b.hi1 + 1, (blk + 1) * rows_per_block);
      for (int p = std::max(b.lo1, blk * rows_per_block); p < p_end; ++p) {
        const double* P_row = ctx.P.data() + static_cast<std::size_t>(p) * n1;
        for (int q = q0; q < q1; ++q) block[q - q0] += P_row[q];
      }
      for (int q = q0; q < q1; ++q) py[static_cast<std::size_t>(q - b.lo2)] += block[q - q0];
    }
  }
  return py;
}

}  // namespace

void finish_instant(context& ctx, instant_rows& in, int t) {
  ctx.t_counter = t;
  const int N = ctx.N;
  const double ln2 = std::log(2.0);
  const reach_box& b = in.box;
  double mx = 0, my = 0, ij = 0, dist = 0, hx = 0, hxy = 0;
  complex rho[10];
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const row_sums& r = in.rows[static_cast<std::size_t>(p - b.lo1)];
    mx += (p - N) * r.px;
    my += r.my;
    ij += r.ij;
    dist += r.dist;
    hxy += r.hxy;
    if (r.px != 0) hx -= r.px * std::log(r.px) / ln2;
    for (int e = 0; e < 10; ++e) rho[e] = c_sum(rho[e], r.rho[e]);
  }
  const std::vector<double> py = walker_2_marginal(ctx, b);
  double hy = 0;
  for (const double v : py)
    if (v != 0) hy -= v * std::log(v) / ln2;

  ctx.mean_x[t] = mx;
  ctx.mean_y[t] = my;
  ctx.xy_cov[t] += ij - mx * my;
  ctx.mean_dist[t] += dist;
  ctx.H_x[t] += hx;
  ctx.H_y[t] += hy;
  ctx.H_xy[t] += hxy;
  mutual_info_Shannon(ctx);
  for (int a = 0; a < 4; ++a)
    for (int c = a; c < 4; ++c) {
      const complex z = rho[upper_index(a, c)];
      at(ctx.rho_c, a, c) = z;
      if (c != a) at(ctx.rho_c, c, a) = c_conj(z);  // rho_c is Hermitian term by term
    }
  spectral_observables(ctx, t);
}

void record_observables(context& ctx, int t) {
  instant_rows in = begin_instant(ctx, ctx.s1, reach_of(ctx.s1, ctx.Nodes1D));
  const reach_box& b = in.box;
  const int rows = std::max(0, b.hi1 - b.lo1 + 1);
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * std::max(0, b.hi2 - b.lo2 + 1);
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
  for (int p = b.lo1; p <= b.hi1; ++p) observe_row(ctx, in, p);
  finish_instant(ctx, in, t);
}

}  // namespace duowalk
