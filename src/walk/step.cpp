#include "walk/step.h"

#include <cstdio>
#include <utility>

#include "coins/coin_catalogue.h"
#include "coins/joint_coin.h"
#include "observables/hitting.h"
#include "topology/broken_links.h"
#include "topology/shift_table.h"
#include "run/threads.h"
#include "walk/lattice.h"
#include "walk/observe.h"
#include "walk/reach.h"

namespace duowalk {

namespace {

// Walker 1's and walker 2's per-step coins, drawn after this step's links.
void draw_per_step_coins(context& ctx) {
  if (ctx.varying_coin_each_step_1 == 1) random_matrix_1D_31(ctx, 0, ctx.randomt_1);
  if (ctx.varying_coin_each_step_2 == 1) random_matrix_1D_32(ctx, 0, ctx.randomt_2);
}

// dst[dest(a, k)] = src[a, k] for every slot in node order, later writes winning.
void scatter(const std::vector<int>& table, const state& src, state& dst) {
  const long slots = static_cast<long>(src.amp.size());
  for (long e = 0; e < slots; ++e) {
    const int* entry = table.data() + 2 * e;
    dst.amp[static_cast<std::size_t>(entry[0]) * 4 + entry[1]] = src.amp[e];
  }
}

// True when the node's four amplitudes are all zero, as outside the light
// cone and on the sites of the wrong parity: the coin leaves them zero.
inline bool empty_node(const complex* v) {
  return v[0].re == 0.0 && v[0].im == 0.0 && v[1].re == 0.0 && v[1].im == 0.0 &&
         v[2].re == 0.0 && v[2].im == 0.0 && v[3].re == 0.0 && v[3].im == 0.0;
}

// The joint coin of one node, complex or real coins.
struct complex_coins {
  void operator()(const complex* A, const complex* B, const complex* v, complex u[4]) const {
    joint_coin_node(A, B, v, u);
  }
};
struct real_coins {
  void operator()(const complex* A, const complex* B, const complex* v, complex u[4]) const {
    joint_coin_node_real(A, B, v, u);
  }
};

// Coin and shift in one pass over the nodes of box b: each node's post-coin
// amplitudes go straight to their destinations in out. Valid when the table
// is a permutation, so that every slot reached from b is written once.
template <class Coin>
void coin_and_shift(const context& ctx, const std::vector<int>& table, const reach_box& b,
                    const state& cur, state& out) {
  const int n1 = ctx.Nodes1D;
  const complex* in = cur.amp.data();
  complex* res = out.amp.data();
  const int* tab = table.data();
  const Coin coin;
#pragma omp parallel for schedule(static) if (b.hi1 - b.lo1 + 1 >= parallel_min_sites)
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const complex* A = ctx.coins_w1[p].data;
    for (int q = b.lo2; q <= b.hi2; ++q) {
      const std::size_t n = static_cast<std::size_t>(p) * n1 + q;
      complex u[4] = {};
      if (!empty_node(in + n * 4)) coin(A, ctx.coins_w2[q].data, in + n * 4, u);
      const int* row = tab + n * 8;
      res[static_cast<std::size_t>(row[0]) * 4 + row[1]] = u[0];
      res[static_cast<std::size_t>(row[2]) * 4 + row[3]] = u[1];
      res[static_cast<std::size_t>(row[4]) * 4 + row[5]] = u[2];
      res[static_cast<std::size_t>(row[6]) * 4 + row[7]] = u[3];
    }
  }
}

// The same pass on the closed torus without broken links: component k of node
// (p, q) moves to (p + d1(k), q + d2(k)) with both walkers wrapping round
// their cycles, so no table is read.
template <class Coin>
void coin_and_shift_torus(const context& ctx, const reach_box& b, const state& cur, state& out) {
  const int n1 = ctx.Nodes1D;
  const complex* in = cur.amp.data();
  complex* res = out.amp.data();
  const Coin coin;
#pragma omp parallel for schedule(static) if (b.hi1 - b.lo1 + 1 >= parallel_min_sites)
  for (int p = b.lo1; p <= b.hi1; ++p) {
    const complex* A = ctx.coins_w1[p].data;
    const std::size_t up = static_cast<std::size_t>(p + 1 == n1 ? 0 : p + 1) * n1;
    const std::size_t down = static_cast<std::size_t>(p == 0 ? n1 - 1 : p - 1) * n1;
    for (int q = b.lo2; q <= b.hi2; ++q) {
      const std::size_t n = static_cast<std::size_t>(p) * n1 + q;
      const int right = q + 1 == n1 ? 0 : q + 1;
      const int left = q == 0 ? n1 - 1 : q - 1;
      complex u[4] = {};
      if (!empty_node(in + n * 4)) coin(A, ctx.coins_w2[q].data, in + n * 4, u);
      res[(up + right) * 4 + 0] = u[0];
      res[(up + left) * 4 + 1] = u[1];
      res[(down + right) * 4 + 2] = u[2];
      res[(down + left) * 4 + 3] = u[3];
    }
  }
}

template <class Coin>
void coin_and_shift_step(context& ctx, const std::vector<int>& table, const reach_box& b,
                         state& cur, state& buf) {
  if (&table == &ctx.shift_cond && ctx.base_table_is_torus)
    coin_and_shift_torus<Coin>(ctx, b, cur, buf);
  else
    coin_and_shift<Coin>(ctx, table, b, cur, buf);
}

// Whether every move of the base table (and so of every table the broken
// links make from it, which only turn moves back onto their own site) stays
// within one site; looked at once per table.
bool moves_one_site(context& ctx) {
  if (ctx.base_table_local < 0) ctx.base_table_local = table_moves_one_site(ctx, ctx.shift_cond);
  return ctx.base_table_local == 1;
}

}  // namespace

void shift_literal(context& ctx, const state& cur, state& buf) {
  const int N = ctx.N;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int a = biject(ctx, i, j);
      const int* row = shift_row(ctx.shift_cond_altered, a);
      for (int k = 0; k < 4; ++k) amplitude(buf, row[2 * k], row[2 * k + 1]) = amplitude(cur, a, k);
    }
  forget_reach(buf);
}

void step_literal(context& ctx, state& cur, state& buf) {
  copy_shift_cond(ctx);
  link_impurities(ctx);
  draw_per_step_coins(ctx);
  coin2D(ctx, cur, buf);
  shift_literal(ctx, cur, buf);
  copy_state(cur, buf);
  forget_reach(cur);  // written node by node, not by the step
  forget_reach(buf);
}

void step(context& ctx, state& cur, state& buf) {
  const std::vector<int>& table = shift_table_of_step(ctx);
  draw_per_step_coins(ctx);
  prepare_coins(ctx);
  const int n1 = ctx.Nodes1D;
  const bool local = moves_one_site(ctx);
  const reach_box from = reach_of(cur, n1);
  if (ctx.shift_is_permutation) {
    // The nodes visited: the reach of cur, and every node one move away from
    // the reach of the spare buffer, so that each slot it may hold nonzero is
    // overwritten (with the zero of an empty node where need be).
    const reach_box spare = reach_of(buf, n1);
    const reach_box b = local ? reach_hull(from, grow_reach(spare, n1)) : full_reach(n1);
    if (coins_are_real(ctx))
      coin_and_shift_step<real_coins>(ctx, table, b, cur, buf);
    else
      coin_and_shift_step<complex_coins>(ctx, table, b, cur, buf);
    buf.reach = local ? grow_reach(b, n1) : full_reach(n1);
    std::swap(cur.amp, buf.amp);
    std::swap(cur.reach, buf.reach);  // buf keeps the previous state and its reach
  } else {
    // Slots that no entry names keep their post-coin value.
    apply_joint_coin(ctx, cur, buf);
    copy_state(cur, buf);
    scatter(table, buf, cur);
    buf.reach = from;  // the coin keeps zeros zero
    cur.reach = local ? grow_reach(from, n1) : full_reach(n1);
  }
}

void measure_options(context& ctx, state& s, int option, int t, int first) {
  if (option == 1) {
    one_shot_probability_hit(ctx, s, t);
  } else if (option == 2) {
    first_time_prob_hit(ctx, s, first, t);
  } else if (option == 3) {
    first_time_prob_hit(ctx, s, first, t);
    average_hitting_time(ctx, t);
    concurrent_hitting_time(ctx, t);
  }
}

void qw_on_plane(context& ctx) {
  for (int t = 0; t < ctx.steps; ++t) {
    ctx.t_counter = t;
    if (ctx.on_console_line) ctx.on_console_line(ctx, t, true);
    std::printf("step = %d \n ", t);
    if (ctx.on_console_line) ctx.on_console_line(ctx, t, false);
    if (t > 0) {
      step(ctx, ctx.s1, ctx.s2);
      measure_options(ctx, ctx.s1, ctx.m_options, t, 2);
      normalize_state(ctx, ctx.s1, t);
    }
    record_observables(ctx, t);
    if (ctx.on_instant) ctx.on_instant(ctx, t);
  }
}

}  // namespace duowalk
