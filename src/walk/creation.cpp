#include "walk/creation.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "coins/coin_selection.h"
#include "model/coin_kind.h"
#include "model/initial_state.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "topology/cycle.h"
#include "topology/reflect.h"
#include "base/input_error.h"
#include "topology/shift_table.h"
#include "model/reach.h"

namespace duowalk {

namespace {

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

std::string human_bytes(std::uint64_t b) {
  char buf[64];
  const double gib = static_cast<double>(b) / (1024.0 * 1024.0 * 1024.0);
  if (gib >= 1.0)
    std::snprintf(buf, sizeof buf, "%.1f GiB", gib);
  else
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(b) / (1024.0 * 1024.0));
  return buf;
}

}  // namespace

std::uint64_t context_bytes(long long N, long long steps) {
  const std::uint64_t n1 = 2 * static_cast<std::uint64_t>(N) + 1;
  const std::uint64_t nodes = n1 * n1;
  const std::uint64_t amp = sizeof(complex);
  std::uint64_t b = 0;
  b += 2 * nodes * 4 * amp;                       // s1, s2
  b += 2 * nodes * 8 * sizeof(int);               // shift tables
  b += 4 * nodes * sizeof(double);                // P, P_av, x, y
  b += (default_steps_per_sweep - 1) * nodes * sizeof(double);  // P of a sweep's instants
  b += 5 * n1 * n1 * amp;                         // X_p, Y_p, Y_pos, Y_lambda and a solver copy
  b += std::size(observables) * static_cast<std::uint64_t>(steps) * sizeof(double);
  b += n1 * (2 * 4 * amp + 2 * 6 * sizeof(double) + 4 * sizeof(int));  // per-position tables
  return b;
}

void check_walk_size(long long N, long long steps, std::uint64_t max_bytes) {
  // Node indices are ints: (2N + 1)^2 must stay below 2^31, so N is at most 23169
  // (compared on N itself, since (2N + 1)^2 of a huge N overflows even 64 bits).
  if (N < 0 || N > 23169)
    throw input_error("record 1 (lattice half-width): N = " + std::to_string(N) +
                      " gives more joint nodes than this program can index (N must be at most 23169)");
  const std::uint64_t need = context_bytes(N, steps);
  const bool capped = max_bytes != 0;
  const std::uint64_t have = capped ? max_bytes : physical_memory_bytes();
  if (need > have)
    throw input_error("records 1 and 2 (lattice half-width, number of steps): N = " +
                      std::to_string(N) + " with " + std::to_string(steps - 1) +
                      " steps needs " + human_bytes(need) + " of memory, " +
                      (capped ? "the allowed maximum is " : "this machine has ") +
                      human_bytes(have));
}

void initialize_global_variables(simulation& ctx) {
  check_walk_size(ctx.lat.N, ctx.steps, ctx.options.max_bytes);
  ctx.lat = make_lattice(ctx.lat.N);

  const int n1 = ctx.lat.Nodes1D;
  ctx.dens.Y_pos = matrix(n1, n1);
  ctx.dens.Y_lambda = matrix(n1, n1);
  ctx.coins.random_coin = matrix(4, 4);
  ctx.coins.A_C = matrix(2, 2);
  ctx.coins.B_C = matrix(2, 2);
  ctx.coins.randomt_1 = matrix(2, 2);
  ctx.coins.randomt_2 = matrix(2, 2);
  ctx.dens.rho_c = matrix(ctx.lat.Edges, ctx.lat.Edges);
  ctx.dens.X_p = matrix(n1, n1);
  ctx.dens.Y_p = matrix(n1, n1);

  const std::size_t nodes = static_cast<std::size_t>(ctx.lat.Nodes);
  const std::size_t steps = static_cast<std::size_t>(ctx.steps);
  ctx.dist.P_av.assign(nodes, 0.0);
  ctx.dist.P = node_values(nodes);
  for (const observable& o : observables) (ctx.series.*o.values).assign(steps, o.initial);

  // Fixed broken-link marks start unbroken (set_up_walk marks the broken ones).
  ctx.shifts.ib.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
  ctx.shifts.jb.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);

  initialize_coin_w1(ctx.lat, ctx.coins);
  initialize_coin_w2(ctx.lat, ctx.coins);
  initialize_shift_cond(ctx.lat, ctx.shifts);
  initialize_shift_cond_altered(ctx.lat, ctx.shifts);
  defer_shift2D(ctx.shifts);
  initialize_position_coin(ctx.lat, ctx.coins);
  initialize_position_coin_altered(ctx.lat, ctx.coins);

  ctx.s1 = initialize_state(ctx.lat);  // set_up_walk puts the initial state here
  ctx.s2 = initialize_state(ctx.lat);
  ctx.s2.reach = no_reach();  // the second buffer stays empty until the first step
}

namespace {

// The tables of walker w's line (column w of the coin codes): its fixed
// broken links, the coin of every position, the per-step coin, and the
// position-range coins with their angle bounds.
void set_up_line(simulation& ctx, const walker_line& line, int w) {
  const int N = ctx.lat.N;
  std::vector<int>& marks = w == 0 ? ctx.shifts.ib : ctx.shifts.jb;
  for (int a : line.fixed_broken_links) marks[static_cast<std::size_t>(a + N)] = 1;
  for (int k = 0; k < ctx.lat.Nodes1D; ++k) {
    ctx.coins.pos_coin[k][w] = line.coin;
    ctx.coins.pos_coin_altered[k][w] = line.coin;
  }
  if (line.varying_coin_each_step == 1) {
    // One coin drawn per step serves every position of this walker.
    for (int k = 0; k < ctx.lat.Nodes1D; ++k)
      ctx.coins.pos_coin[k][w] = code_of(coin_kind::per_step);
    (w == 0 ? ctx.coins.range1_fixed : ctx.coins.range2_fixed).assign(1, line.range_fixed);
  }
  std::vector<angle_range>& ranges = w == 0 ? ctx.coins.range1 : ctx.coins.range2;
  ranges.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), angle_range{});
  for (std::size_t k = 0; k < line.fixed_coins.size(); ++k) {
    const std::size_t p = static_cast<std::size_t>(line.fixed_coins[k] + N);
    ctx.coins.pos_coin[p][w] = code_of(coin_kind::ranged);
    ranges[p] = line.ranges[k];
  }
}

// The normalised initial amplitudes in s1, point by point (a later point on
// the same node and coin replaces the earlier one); its reach grows by each
// point, so that the sums over it (and the first step) visit only the
// occupied box.
void place_initial_state(simulation& ctx) {
  const point_weights w = weigh(ctx.desc.points);
  ctx.s1.reach = no_reach();
  for (const initial_point& pt : ctx.desc.points) {
    const int p = pt.i + ctx.lat.N, q = pt.j + ctx.lat.N;
    ctx.s1.reach = reach_hull(ctx.s1.reach, reach_box{true, p, p, q, q});
    amplitude(ctx.s1, biject(ctx.lat, pt.i, pt.j), pt.c) = normalised_amplitude(pt, w);
  }
}

}  // namespace

void set_up_walk(simulation& ctx) {
  const walk_description& d = ctx.desc;
  ctx.lat.N = d.N;
  ctx.steps = d.steps + 1;  // the initial instant is recorded too
  initialize_global_variables(ctx);
  circ(ctx.lat, ctx.shifts);
  set_up_line(ctx, d.walker[0], 0);
  set_up_line(ctx, d.walker[1], 1);
  place_initial_state(ctx);
  // Reflecting ends last, so that they override every coin the lines gave the end sites.
  if (d.walker[0].rf == 1) reflect_i(ctx.lat, ctx.coins);
  if (d.walker[1].rf == 1) reflect_j(ctx.lat, ctx.coins);
}

}  // namespace duowalk
