#include "walk/observe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "linalg/qr.h"
#include "observables/statistics.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "model/reach.h"
#include "model/state.h"
#include "walk/kernels/row_kernels.h"
#include "walk/pipeline.h"

namespace duowalk {

namespace {

constexpr int upper_index(int a, int b) { return a * 4 - a * (a - 1) / 2 + (b - a); }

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
  const int blocks = in.box.hi1 / marginal_block_rows - in.box.lo1 / marginal_block_rows + 1;
  in.rows_left = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(blocks));
  for (int k = 0; k < blocks; ++k)
    in.rows_left[k].store(block_last_row(in.box, k) - block_first_row(in.box, k) + 1,
                          std::memory_order_relaxed);
  in.block_py.resize(static_cast<std::size_t>(blocks) * (in.box.hi2 - in.box.lo2 + 1));
  return in;
}

namespace {

// Block k's first kept row.
int first_kept_of(const instant_rows& in, int k) {
  return in.first_kept.empty() ? block_first_row(in.box, k)
                               : in.first_kept[static_cast<std::size_t>(k)];
}

// Where row p's P goes (indexed by the column), in block k; null for a row
// of a sweep's instant whose P is not kept.
double* P_row_of(const instant_rows& in, int n1, int p, int k) {
  if (in.P != nullptr) return in.P + static_cast<std::size_t>(p) * n1;
  const int from = first_kept_of(in, k);
  if (p < from || in.block_rows.empty()) return nullptr;
  return in.block_rows[static_cast<std::size_t>(k)] + static_cast<std::size_t>(p - from) * n1;
}

// The kept rows of block k added to its column sums, in increasing i.
void add_kept_rows(const simulation& ctx, instant_rows& in, int k) {
  const reach_box& b = in.box;
  const int w2 = b.hi2 - b.lo2 + 1;
  double* const sums = in.block_py.data() + static_cast<std::size_t>(k) * w2;
  for (int p = first_kept_of(in, k); p <= block_last_row(b, k); ++p) {
    const double* P_row = P_row_of(in, ctx.lat.Nodes1D, p, k) + b.lo2;
    for (int q = 0; q < w2; ++q) sums[q] += P_row[q];
  }
}

// P(p, p) of row p, from the node's amplitudes as the row passes make P.
double diagonal_probability(const instant_rows& in, int n1, int p) {
  if (p < in.box.lo2 || p > in.box.hi2) return 0.0;
  const complex* v = in.amp + (static_cast<std::size_t>(p) * n1 + p) * 4;
  return ((c_abs_sq(v[0]) + c_abs_sq(v[1])) + c_abs_sq(v[2])) + c_abs_sq(v[3]);
}

}  // namespace

void observe_row(simulation& ctx, instant_rows& in, int p) {
  const int n1 = ctx.lat.Nodes1D;
  const int k = p / marginal_block_rows - in.box.lo1 / marginal_block_rows;
  const int from = first_kept_of(in, k);
  const bool in_order = p < from;
  double* const P_row = P_row_of(in, n1, p, k);
  const bool keep_P = P_row != nullptr;
  const int w2 = in.box.hi2 - in.box.lo2 + 1;
  double* const py =
      in_order ? in.block_py.data() + static_cast<std::size_t>(k) * w2 - in.box.lo2 : nullptr;
  const row_pass_args g{in.amp, P_row,     py,         ctx.dist.P_av.data(),
                        n1,     ctx.lat.N, in.box.lo2, in.box.hi2};
  row_sums& r = in.rows[static_cast<std::size_t>(p - in.box.lo1)];
  r = row_kernels_in_use().statistics.row(g, p, keep_P, in_order);
  r.same = diagonal_probability(in, n1, p);
  // A kept row, or the last row before them: the last of these to come adds
  // the kept rows (every P row of them is written, the others' writes seen
  // through the count).
  const bool counted = !in_order || (p == from - 1 && from <= block_last_row(in.box, k));
  if (counted && in.rows_left[k].fetch_sub(1, std::memory_order_acq_rel) == 1)
    add_kept_rows(ctx, in, k);
}

instant_totals totals_of_instant(const simulation& ctx, const instant_rows& in) {
  const int N = ctx.lat.N;
  const double ln2 = std::log(2.0);
  const reach_box& b = in.box;
  instant_totals s;
  s.box = b;
  s.px.reserve(in.rows.size());
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const row_sums& r = in.rows[static_cast<std::size_t>(p - b.lo1)];
    s.px.push_back(r.px);
    s.same += r.same;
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
  s.py = std::move(py);
  return s;
}

namespace {

// Each walker's distribution and the coincidence probability at instant t.
void record_marginals(series_set& series, const lattice& lat, const instant_totals& s, int t) {
  double* const px = series.P_x.data() + static_cast<std::size_t>(t) * lat.Nodes1D;
  double* const py = series.P_y.data() + static_cast<std::size_t>(t) * lat.Nodes1D;
  std::fill(px, px + lat.Nodes1D, 0.0);
  std::fill(py, py + lat.Nodes1D, 0.0);
  if (!s.px.empty()) std::copy(s.px.begin(), s.px.end(), px + s.box.lo1);
  if (!s.py.empty()) std::copy(s.py.begin(), s.py.end(), py + s.box.lo2);
  series.coincidence[t] = s.same;
}

}  // namespace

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
  if (!ctx.series.coincidence.empty()) record_marginals(ctx.series, ctx.lat, s, t);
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
