#include "walk/coin_shift.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "coins/coin_vectors.h"
#include "coins/joint_coin.h"
#include "base/threads.h"
#include "walk/kernels/row_kernels.h"

namespace duowalk {

namespace {

// The coins of the last build in one layout: made once per build and
// kernel, and shared by every step until the coins are built again.
template <class A, class B, class MakeA, class MakeB>
std::shared_ptr<const kernel_coins> coins_of_step(simulation& ctx, MakeA make_a, MakeB make_b) {
  const std::shared_ptr<const kernel_coins>& kept = ctx.engine.coin_layout;
  if (kept != nullptr && kept->revision == ctx.coins.coins_revision &&
      std::holds_alternative<step_coins<A, B>>(kept->coins))
    return kept;
  auto layout = std::make_shared<kernel_coins>();
  layout->revision = ctx.coins.coins_revision;
  step_coins<A, B>& c = layout->coins.template emplace<step_coins<A, B>>();
  c.w1.reserve(ctx.coins.coins_w1.size());
  c.w2.reserve(ctx.coins.coins_w2.size());
  for (const matrix& m : ctx.coins.coins_w1) c.w1.push_back(make_a(m));
  for (const matrix& m : ctx.coins.coins_w2) c.w2.push_back(make_b(m));
  ctx.engine.coin_layout = layout;
  return layout;
}

// The same by the layout's kind.
std::shared_ptr<const kernel_coins> coins_in_layout(simulation& ctx, layout_kind kind) {
  switch (kind) {
    case real_pairs_kind:
      return coins_of_step<real_coin_pairs, real_coin_pairs>(ctx, real_pairs, real_pairs);
    case complex_pairs_kind:
      return coins_of_step<complex_coin_pairs, complex_coin_pairs>(ctx, complex_pairs,
                                                                   complex_pairs);
    case real_quads:
      return coins_of_step<real_coin_quads_A, real_coin_quads_B>(ctx, real_quads_A, real_quads_B);
    case complex_quads:
      return coins_of_step<complex_coin_quads_A, complex_coin_quads_B>(ctx, complex_quads_A,
                                                                       complex_quads_B);
    case real_crossed:
      return coins_of_step<real_coin_quads_A, real_coin_crossed_B>(ctx, real_quads_A,
                                                                   real_crossed_B);
  }
  return nullptr;
}

// Every row of box b, shared among the threads; row_fn(p) does one row.
// With a hand-over h, each thread takes one run of consecutive rows, as long
// as its speed in the pass before asks (runs_by_speed, the seconds per row
// read from and left in row_seconds), and every row r of out in [h.lo, h.hi]
// goes to h.ready(r) once it is final, that is once every row of b that
// moves amplitudes into it (r - 1, r and r + 1 cyclically: moves stay within
// one site) is done: right after the last of them where one thread did them
// all, while the row is still in that core's cache; after all threads are
// done for the few rows at the seams between threads. Each row is handed
// over exactly once.
template <class RowFn>
void each_row(const reach_box& b, int n1, RowFn row_fn, const row_handover* h,
              std::vector<double>& row_seconds) {
  const int rows = b.hi1 - b.lo1 + 1;
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * (b.hi2 - b.lo2 + 1);
  if (h == nullptr) {
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
    for (int p = b.lo1; p <= b.hi1; ++p) row_fn(p);
    return;
  }
  // done[r]: handed over already; only the thread that does every source
  // row of r looks at it before the threads meet.
  std::vector<unsigned char> done(static_cast<std::size_t>(n1), 0);
  const int team = rows >= parallel_min_sites ? threads_for_nodes(rows, nodes) : 1;
  const std::vector<int> runs = runs_by_speed(row_seconds, rows, team, 2);
  std::vector<double> seconds(static_cast<std::size_t>(team), 0.0);
  bool timed = false;
#pragma omp parallel if (team > 1) num_threads(team)
  {
    const int k = thread_index(), threads = team_size();
    const bool as_asked = threads == team;  // the runs were cut for this team
    const int first = b.lo1 + (as_asked ? runs[static_cast<std::size_t>(k)]
                                        : static_cast<int>(static_cast<long>(rows) * k / threads));
    const int last = b.lo1 - 1 +
                     (as_asked ? runs[static_cast<std::size_t>(k) + 1]
                               : static_cast<int>(static_cast<long>(rows) * (k + 1) / threads));
    const auto start = std::chrono::steady_clock::now();
    // Hands r over if every row of b that moves into it is in first..p.
    const auto hand_over_if_final = [&](int r, int p) {
      r = (r + n1) % n1;
      if (r < h->lo || r > h->hi || done[static_cast<std::size_t>(r)]) return;
      for (int d = -1; d <= 1; ++d) {
        const int source = (r + d + n1) % n1;
        const bool in_b = source >= b.lo1 && source <= b.hi1;
        if (in_b && (source < first || source > p)) return;
      }
      done[static_cast<std::size_t>(r)] = 1;
      (*h->ready)(r);
    };
    for (int p = first; p <= last; ++p) {
      row_fn(p);
      hand_over_if_final(p - 1, p);
      if (p == last) {
        hand_over_if_final(p, p);
        hand_over_if_final(p + 1, p);
      }
    }
    if (as_asked && last >= first)
      seconds[static_cast<std::size_t>(k)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
          (last - first + 1);
    if (k == 0) timed = as_asked;
#pragma omp barrier
#pragma omp for schedule(static)
    for (int r = h->lo; r <= h->hi; ++r)
      if (!done[static_cast<std::size_t>(r)]) (*h->ready)(r);
  }
  if (timed && team > 1)
    row_seconds = std::move(seconds);  // seconds per row, for the next pass's runs
  else
    row_seconds.clear();
}

// The layout of the coins of the last build for the kernels k: the one
// cached where it is of this build and one of k's (the coins were looked at
// then), else by whether every coin is real.
template <class Moves>
layout_kind layout_for(const simulation& ctx, const coin_row_kernels<Moves>& k) {
  const std::shared_ptr<const kernel_coins>& kept = ctx.engine.coin_layout;
  if (kept != nullptr && kept->revision == ctx.coins.coins_revision) {
    const layout_kind cached = static_cast<layout_kind>(kept->coins.index());
    if (k.takes(cached)) return cached;
  }
  return coins_are_real(ctx.coins) ? k.real_layout : k.complex_layout;
}

template <class Moves>
std::function<void(int)> rows_with(simulation& ctx, const Moves& moves, const reach_box& b,
                                   const state& cur, state& out) {
  const int n1 = ctx.lat.Nodes1D;
  const complex* in = cur.amp.data();
  complex* res = out.amp.data();
  const coin_row_kernels<Moves>& k = coin_rows_for<Moves>(row_kernels_in_use());
  const layout_kind kind = layout_for(ctx, k);
  const coin_row_fn<Moves> row = kind == k.real_layout ? k.real : k.complex;
  return [coins = coins_in_layout(ctx, kind), row, moves, n1, b, in, res](int p) {
    row(*coins, moves, n1, p, b, in, res);
  };
}

}  // namespace

std::function<void(int)> coin_and_shift_rows(simulation& ctx, const step_moves& m,
                                             const reach_box& b, const state& cur, state& out) {
  const int n1 = ctx.lat.Nodes1D;
  if (m.table != nullptr) return rows_with(ctx, table_moves{n1, m.table->data()}, b, cur, out);
  if (m.links != nullptr && m.links->any)
    return rows_with(ctx, linked_torus_moves{n1, m.links->walker1.data(), m.links->walker2.data()},
                     b, cur, out);
  return rows_with(ctx, torus_moves{n1}, b, cur, out);
}

void coin_and_shift(simulation& ctx, const step_moves& m, const reach_box& b, const state& cur,
                    state& out, const row_handover* h) {
  each_row(b, ctx.lat.Nodes1D, coin_and_shift_rows(ctx, m, b, cur, out), h,
           ctx.engine.step_row_seconds);
}

}  // namespace duowalk
