#include "walk/observe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "coins/coin_vectors.h"
#include "linalg/qr.h"
#include "linalg/vector_width.h"
#include "observables/density.h"
#include "observables/discord.h"
#include "observables/entanglement.h"
#include "observables/statistics.h"
#include "run/threads.h"
#include "walk/lattice.h"
#include "walk/reach.h"
#include "walk/state.h"

namespace duowalk {

namespace {

// Sums of one walker-1 row i of the lattice, each taken in increasing j.
struct row_sums {
  double px = 0, my = 0, ij = 0, dist = 0, hxy = 0;
  complex rho[10];  // upper triangle of rho_c, (a, b) with a <= b, row by row
};

constexpr int upper_index(int a, int b) { return a * 4 - a * (a - 1) / 2 + (b - a); }

// Where one row's pass reads and writes.
struct row_pass_args {
  const complex* amp;
  double* P;
  double* P_av;
  double* column;  // this block's column parts, from column lo2
  int n1, N, lo2, hi2;
};

// One walker-1 row p: P and P_av of its nodes, its part of walker 2's
// marginal, and its sums, each in increasing j. With Wide, the ten products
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
  for (int q = g.lo2; q <= g.hi2; ++q, jd += 1.0) {
    const std::size_t n = static_cast<std::size_t>(p) * g.n1 + q;
    const complex* v = g.amp + n * 4;
    double pn = 0.0;
    for (int c = 0; c < 4; ++c) pn += c_abs_sq(v[c]);
    g.P[n] = pn;
    // An empty node (outside the light cone, or of the wrong parity) adds
    // exactly nothing to any sum below.
    if (pn == 0.0) continue;
    g.P_av[n] += pn;
    g.column[q - g.lo2] += pn;
    r.px += pn;
    r.my += jd * pn;
    r.ij += (id * jd) * pn;
    r.dist += std::abs(id - jd) * pn;
    r.hxy -= pn * std::log(pn) / ln2;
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
    int e = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b, ++e) r.rho[e] = c_sum(r.rho[e], c_mult(v[a], c_conj(v[b])));
  }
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

void record_observables(context& ctx, int t) {
  ctx.t_counter = t;
  const int N = ctx.N;
  const int n1 = ctx.Nodes1D;
  const complex* amp = ctx.s1.amp.data();
  const double ln2 = std::log(2.0);
  // Only the reach of the state holds anything to add; P is rewritten over
  // the box it was written in before as well, so none of it goes stale.
  const reach_box b = reach_hull(reach_of(ctx.s1, n1), ctx.P_reach);
  ctx.P_reach = b;
  // Rows go in fixed blocks; each block also keeps its part of every column
  // sum (walker 2's marginal), so P is read only once. The blocks do not
  // depend on the number of threads, nor does the order they are summed in.
  // Rows, blocks and columns outside the box add exact zeros and are left out.
  constexpr int rows_per_block = 16;
  const int first_block = empty_reach(b) ? 0 : b.lo1 / rows_per_block;
  const int end_block = empty_reach(b) ? 0 : b.hi1 / rows_per_block + 1;
  const int w1 = std::max(0, b.hi1 - b.lo1 + 1), w2 = std::max(0, b.hi2 - b.lo2 + 1);
  std::vector<row_sums> rows(static_cast<std::size_t>(w1));
  std::vector<double> column_part(static_cast<std::size_t>(end_block - first_block) * w2, 0.0);
  const bool wide = wide_vectors_in_use();
#pragma omp parallel for schedule(static) if (w1 >= parallel_min_sites) \
    num_threads(threads_for_nodes(end_block - first_block, static_cast<long>(w1) * w2))
  for (int blk = first_block; blk < end_block; ++blk) {
    const row_pass_args g{amp, ctx.P.data(), ctx.P_av.data(),
                          column_part.data() + static_cast<std::size_t>(blk - first_block) * w2,
                          n1, N, b.lo2, b.hi2};
    const int p_end = std::min(b.hi1 + 1, (blk + 1) * rows_per_block);
    for (int p = std::max(b.lo1, blk * rows_per_block); p < p_end; ++p) {
#ifdef DUOWALK_WIDE_VECTORS
      if (wide) {
        rows[p - b.lo1] = row_pass_wide(g, p);
        continue;
      }
#endif
      rows[p - b.lo1] = row_pass_narrow(g, p);
    }
  }

  double mx = 0, my = 0, ij = 0, dist = 0, hx = 0, hxy = 0;
  complex rho[10];
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const row_sums& r = rows[p - b.lo1];
    mx += (p - N) * r.px;
    my += r.my;
    ij += r.ij;
    dist += r.dist;
    hxy += r.hxy;
    if (r.px != 0) hx -= r.px * std::log(r.px) / ln2;
    for (int e = 0; e < 10; ++e) rho[e] = c_sum(rho[e], r.rho[e]);
  }

  // Walker 2's marginal: the blocks' column parts in block order.
  std::vector<double> py(static_cast<std::size_t>(w2), 0.0);
  for (int blk = first_block; blk < end_block; ++blk) {
    const double* column = column_part.data() + static_cast<std::size_t>(blk - first_block) * w2;
    for (int q = 0; q < w2; ++q) py[q] += column[q];
  }
  double hy = 0;
  for (int q = 0; q < w2; ++q)
    if (py[q] != 0) hy -= py[q] * std::log(py[q]) / ln2;

  ctx.mean_x[t] = mx;
  ctx.mean_y[t] = my;
  ctx.xy_cov[t] += ij - mx * my;
  ctx.mean_dist[t] += dist;
  ctx.H_x[t] += hx;
  ctx.H_y[t] += hy;
  ctx.H_xy[t] += hxy;
  mutual_info_Shannon(ctx);
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b) {
      const complex z = rho[upper_index(a, b)];
      at(ctx.rho_c, a, b) = z;
      if (b != a) at(ctx.rho_c, b, a) = c_conj(z);  // rho_c is Hermitian term by term
    }
  spectral_observables(ctx, t);
}

}  // namespace duowalk
