#include "walk/creation.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <string>

#include "coins/coin_selection.h"
#include "model/coin_kind.h"
#include "model/initial_state.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "topology/cycle.h"
#include "topology/reflect.h"
#include "base/input_error.h"
#include "base/threads.h"
#include "topology/shift_table.h"
#include "model/reach.h"
#include "walk/observe.h"
#include "walk/pipeline.h"

namespace duowalk {

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// What the program itself takes beside the walk, as measured on a walk of
// one site: code and libraries, the reader's text, the result files'
// buffers; LAPACK's libraries add theirs once exact spectra are asked for.
constexpr std::uint64_t program_bytes = 6 * MiB;
constexpr std::uint64_t lapack_bytes = 2 * MiB;
// What BLAS keeps per thread that calls it: its packing buffers.
constexpr std::uint64_t blas_bytes = 4 * MiB;

// What each thread takes beside the work matrices: the pages of its stack
// it writes and its small buffers; and the address space its stack maps.
constexpr std::uint64_t thread_bytes = MiB / 4;
constexpr std::uint64_t thread_stack_bytes = 8 * MiB;

// Whether some link of a line the walk uses can break, which has the step
// write both shift tables (a torus never broken computes its moves instead).
// Only the links between positions 1 - N and N - 1 break.
bool links_can_break(const walk& d, long long N) {
  if (N < 2) return false;
  const auto breaks = [](const line& l) { return l.link_rate > 0.0 || !l.broken_links.empty(); };
  return breaks(d.walker1) || (d.different_line != line_mode::shared && breaks(d.walker2));
}

// Whether the walk may go several steps in one sweep over a filled torus,
// which keeps the P rows of the blocks of walker 2's marginal at its seams
// (walk/sweep.cpp).
bool may_sweep(const walk& d, long long N, long long instants) {
  if (N < 1 || d.hitting != hitting_mode::none || instants < 3) return false;
  for (const observable& o : observables)
    if (o.reads_state && switched_on(d, o.when)) return false;
  return true;
}

// The widest side of the box the walk of d can reach in `instants` - 1
// steps: the box of its initial points, grown by a site on each side at
// every step until it meets an end, where it takes the whole line
// (model/reach.cpp grow_reach).
std::uint64_t reach_width(const walk& d, long long N, long long instants) {
  if (d.points.empty()) return 0;
  const long long n1 = 2 * N + 1;
  long long lo[2] = {n1, n1}, hi[2] = {-1, -1};
  for (const point& p : d.points) {
    lo[0] = std::min(lo[0], p.i + N);
    hi[0] = std::max(hi[0], p.i + N);
    lo[1] = std::min(lo[1], p.j + N);
    hi[1] = std::max(hi[1], p.j + N);
  }
  long long widest = 0;
  for (int w = 0; w < 2; ++w) {
    const long long steps = instants - 1;
    // Full once the box meets an end: lo reaches 0 or hi reaches n1 - 1 before the last step.
    const bool full = std::min(lo[w], n1 - 1 - hi[w]) < steps;
    widest = std::max(widest, full ? n1 : hi[w] - lo[w] + 1 + 2 * steps);
  }
  return static_cast<std::uint64_t>(std::min(widest, n1));
}

}  // namespace

kept_arrays kept_arrays_of(const run_settings& s, long long instants) {
  kept_arrays k;
  k.snapshots = static_cast<long long>(s.snapshots.size());
  k.marginals = s.marginals;
  k.handed_over = s.handed_over_bytes;
  if (s.keep_states) {
    const bool last_asked = !s.snapshots.empty() && s.snapshots.back() == instants - 1;
    k.states = k.snapshots + (last_asked ? 0 : 1);
  }
  return k;
}

std::uint64_t result_bytes(long long N, long long instants, const kept_arrays& kept) {
  const std::uint64_t n1 = 2 * static_cast<std::uint64_t>(N) + 1;
  const std::uint64_t nodes = n1 * n1, t = static_cast<std::uint64_t>(instants);
  std::uint64_t bytes = (std::size(observables) + 1) * t * sizeof(double);  // the series
  bytes += 2 * nodes * sizeof(double);                                      // P, P_av
  if (kept.marginals) bytes += (2 * n1 + 1) * t * sizeof(double);
  bytes += static_cast<std::uint64_t>(kept.snapshots) * nodes * sizeof(double);
  bytes += static_cast<std::uint64_t>(kept.states) * 4 * nodes * sizeof(complex);
  return bytes;
}

memory_need ensemble_memory(long long N, long long instants, const walk& d, spectra_mode spectra,
                            int at_once, int threads, const kept_arrays& kept,
                            long long kept_results) {
  const int each_threads = at_once > 1 ? 1 : threads;
  const memory_need one = walk_memory(N, instants, &d, spectra, each_threads, 0, kept);
  const std::uint64_t k = static_cast<std::uint64_t>(std::max(1, at_once));
  // The sums of the series and their squares, and the means made of them.
  const std::uint64_t held =
      static_cast<std::uint64_t>(3 + std::max(0LL, kept_results)) * result_bytes(N, instants, kept);
  return memory_need{k * one.resident + held, k * one.mapped + held};
}

memory_need walk_memory(long long N, long long instants, const walk* d, spectra_mode spectra,
                        int threads, int queue, const kept_arrays& kept) {
  const std::uint64_t n1 = 2 * static_cast<std::uint64_t>(N) + 1;
  const std::uint64_t nodes = n1 * n1;
  const std::uint64_t U = nodes * sizeof(complex);  // one amplitude per node, or an n1 x n1 matrix
  const std::uint64_t T = static_cast<std::uint64_t>(threads < 1 ? 1 : threads);
  memory_need m;
  const auto both = [&m](std::uint64_t b) {
    m.resident += b;
    m.mapped += b;
  };
  // Made with every walk and written as it fills the lattice.
  both(program_bytes + T * thread_bytes);
  both(2 * 4 * U);                   // s1, s2
  both(2 * nodes * sizeof(double));  // P, P_av
  // Every series, and the time column the result files make.
  both((std::size(observables) + 1) * static_cast<std::uint64_t>(instants) * sizeof(double));
  // Each walker's distribution at every instant, and the coincidence
  // probability, where the run records them.
  if (kept.marginals) both((2 * n1 + 1) * static_cast<std::uint64_t>(instants) * sizeof(double));
  both(n1 * (2 * 4 * sizeof(complex) + 2 * 6 * sizeof(double) + 4 * sizeof(int)));  // per position
  // The distributions and states kept at chosen instants.
  both(static_cast<std::uint64_t>(kept.snapshots) * nodes * sizeof(double));
  both(static_cast<std::uint64_t>(kept.states) * 4 * U);
  both(kept.handed_over);
  // Made with every walk, written only when the walk asks for them.
  m.mapped += 2 * nodes * 8 * sizeof(int);  // the shift tables
  m.mapped += 3 * U;                        // X_p, Y_p, Y_pos
  m.mapped += (T - 1) * thread_stack_bytes;
  if (d == nullptr) return m;  // the least: what the lattice and the series take

  const bool exact = spectra == spectra_mode::exact;
  if (exact) both(lapack_bytes);
  if (links_can_break(*d, N)) m.resident += 2 * nodes * 8 * sizeof(int);
  const bool with_x = switched_on(*d, observable_switch::vn_x);
  const bool with_formation = switched_on(*d, observable_switch::ent_form);
  // The spectra of the instants (walk/pipeline.h), in units of W, one
  // complex per pair of positions of the box the walk can reach: each
  // instant held packs its occupied amplitudes (4 W at most, 5 W with what
  // the allocator keeps of them) and, for exact S_x beside E_f, keeps its
  // four conditional matrices (4 W); each thread
  // working on them keeps the scratch of the largest piece it took (the
  // amplitudes regrouped for Y_p, 4 W, the projected amplitudes and the
  // matrices, with the QR iteration's three work copies and its result, or
  // the exact mode's copies and BLAS's buffers), and the walk may take two
  // spare state buffers while the instants it handed over are packed.
  // Without threads to spare one instant is held, on the calling thread.
  // Measured on walks that fill the box (N = 150 with 300 steps and every
  // observable, 1 to 15 threads); where parity leaves half of each side
  // empty the packed matrices are a quarter of this.
  const std::uint64_t w = reach_width(*d, N, instants);
  const std::uint64_t W = w * w * sizeof(complex);
  std::uint64_t spectra_bytes = 0;
  if (spectra_read_the_state(*d)) {
    const bool kept_conditionals = exact && with_x && with_formation;
    const std::uint64_t held = 5 * W + (kept_conditionals ? 4 * W : 0) + 2 * n1 * sizeof(double);
    const std::uint64_t scratch = exact ? 14 * W + blas_bytes : 17 * W;
    const std::uint64_t workers = T > 1 ? T : 1;
    const int most = queue > 0 ? queue : pipeline_capacity(static_cast<int>(T));
    const std::uint64_t instants_held = T > 1 ? static_cast<std::uint64_t>(most) : 1;
    spectra_bytes = instants_held * held + workers * scratch + (workers > 1 ? 2 * 4 * U : 0);
  }
  // The node files' text, formatted in blocks of 2048 lines on every thread
  // once the walk is done (io/result_files.cpp): two rounds of two blocks per
  // thread and file, at most 64 blocks a round, 40 bytes a line. Where the
  // spectra's work matrices are larger, the threads write the text in the
  // room those left.
  const std::uint64_t round_lines =
      std::min<std::uint64_t>(nodes, std::clamp<std::uint64_t>(2 * T, 2, 64) * 2048);
  const std::uint64_t text_bytes = 2 * 2 * round_lines * 40;
  both(std::max(spectra_bytes, text_bytes));
  if (may_sweep(*d, N, instants)) {
    const std::uint64_t k =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(instants) - 1, default_steps_per_sweep);
    // The P rows of the marginal's blocks at the seams between the threads'
    // runs (walk/sweep.cpp), for every instant but the last: the blocks
    // holding the k rows after each seam.
    const std::uint64_t seam_rows = (k / marginal_block_rows + 2) * marginal_block_rows;
    both((k - 1) * std::min(n1, T * seam_rows) * n1 * sizeof(double));
    both((k + 1) * n1 * 256);  // the row sums of each instant of the sweep
    both(k * (n1 / marginal_block_rows + 1) * n1 * sizeof(double));  // their blocks' column sums
  }
  return m;
}

memory_bound limiting_bound(const memory_need& need, const memory_limits& l, std::uint64_t cap) {
  const auto room = [](std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
  };
  struct candidate {
    memory_bound bound;
    bool limited;
    std::uint64_t room, need;
  };
  const candidate candidates[] = {
      {memory_bound::cap, cap != 0, cap, need.resident},
      {memory_bound::available, l.available != 0, l.available, need.resident},
      {memory_bound::cgroup, l.cgroup != 0, room(l.cgroup, l.cgroup_used), need.resident},
      {memory_bound::address_space, l.address_space != 0,
       room(l.address_space, l.address_space_used), need.mapped},
      {memory_bound::data, l.data != 0, room(l.data, l.data_used), need.mapped},
  };
  memory_bound tightest = memory_bound::none;
  std::uint64_t least = 0;
  for (const candidate& c : candidates)
    if (c.limited && c.need > c.room && (tightest == memory_bound::none || c.room < least)) {
      tightest = c.bound;
      least = c.room;
    }
  return tightest;
}

std::string bound_text(memory_bound b, const memory_limits& l, std::uint64_t cap) {
  const auto in_use = [](std::uint64_t used) {
    return used == 0 ? std::string() : ", of which " + human_bytes(used) + " is in use";
  };
  switch (b) {
    case memory_bound::none: return "";
    case memory_bound::cap: return "the allowed maximum is " + human_bytes(cap);
    case memory_bound::available:
      return "this machine has " + human_bytes(l.available) + " available";
    case memory_bound::address_space:
      return "the process's address-space limit (ulimit -v) is " + human_bytes(l.address_space) +
             in_use(l.address_space_used);
    case memory_bound::data:
      return "the process's data-size limit (ulimit -d) is " + human_bytes(l.data) +
             in_use(l.data_used);
    case memory_bound::cgroup:
      return "the cgroup memory limit is " + human_bytes(l.cgroup) + in_use(l.cgroup_used);
  }
  return "";
}

void check_walk_size(long long N, long long instants, const memory_need& need, std::uint64_t cap,
                     const memory_limits& limits) {
  // Node indices are ints: (2N + 1)^2 must stay below 2^31, so N is at most 23169
  // (compared on N itself, since (2N + 1)^2 of a huge N overflows even 64 bits).
  if (N < 0 || N > 23169)
    throw input_error(
        "record 1 (lattice half-width): N = " + std::to_string(N) +
        " gives more joint nodes than this program can index (N must be at most 23169)");
  const memory_bound b = limiting_bound(need, limits, cap);
  if (b == memory_bound::none) return;
  const bool mapped = b == memory_bound::address_space || b == memory_bound::data;
  throw input_error("records 1 and 2 (lattice half-width, number of steps): N = " +
                    std::to_string(N) + " with " + std::to_string(instants - 1) + " steps needs " +
                    human_bytes(mapped ? need.mapped : need.resident) + " of memory, " +
                    bound_text(b, limits, cap));
}

void check_walk_size(long long N, long long instants, const memory_need& need, std::uint64_t cap) {
  check_walk_size(N, instants, need, cap, this_process_limits());
}

size_check walk_size_check(std::uint64_t cap) {
  return [cap](const walk& d, bool whole) {
    const long long instants = static_cast<long long>(d.steps) + 1;
    check_walk_size(d.N, instants, memory_need{}, 0, memory_limits{});  // N itself first
    memory_need need = walk_memory(d.N, instants, whole ? &d : nullptr, spectra_mode::qr, 1);
    if (whole) {
      const memory_need exact = walk_memory(d.N, instants, &d, spectra_mode::exact, 1);
      need.resident = std::min(need.resident, exact.resident);
      need.mapped = std::min(need.mapped, exact.mapped);
    }
    check_walk_size(d.N, instants, need, cap);
  };
}

void initialize_global_variables(simulation& ctx) {
  // The lattice is checked before its need is worked out (which a huge N would overflow).
  check_walk_size(ctx.lat.N, ctx.instants, memory_need{}, 0, memory_limits{});
  // The spectra's queue as long as the pipeline takes with these threads,
  // or shorter where memory is short; the walk itself must fit with one.
  const int threads = thread_count();
  int queue = pipeline_capacity(threads);
  const memory_limits limits = this_process_limits();
  const auto need = [&](int q) {
    return walk_memory(ctx.lat.N, ctx.instants, &ctx.desc, ctx.options.spectra, threads, q,
                       kept_arrays_of(ctx.options, ctx.instants));
  };
  while (queue > 1 &&
         limiting_bound(need(queue), limits, ctx.options.max_bytes) != memory_bound::none)
    queue /= 2;
  if (!ctx.options.memory_checked)
    check_walk_size(ctx.lat.N, ctx.instants, need(queue), ctx.options.max_bytes, limits);
  ctx.engine.spectra_queue = queue;
  ctx.lat = make_lattice(ctx.lat.N);

  const int n1 = ctx.lat.Nodes1D;
  ctx.dens.Y_pos = matrix(n1, n1);
  ctx.coins.random_coin = matrix(4, 4);
  ctx.coins.A_C = matrix(2, 2);
  ctx.coins.B_C = matrix(2, 2);
  ctx.coins.randomt_1 = matrix(2, 2);
  ctx.coins.randomt_2 = matrix(2, 2);
  ctx.dens.rho_c = matrix(ctx.lat.Edges, ctx.lat.Edges);
  ctx.dens.X_p = matrix(n1, n1);
  ctx.dens.Y_p = matrix(n1, n1);

  const std::size_t nodes = static_cast<std::size_t>(ctx.lat.Nodes);
  const std::size_t instants = static_cast<std::size_t>(ctx.instants);
  ctx.dist.P_av.assign(nodes, 0.0);
  ctx.dist.P = node_values(nodes);
  for (const observable& o : observables) (ctx.series.*o.values).assign(instants, o.initial);
  if (ctx.options.marginals) {
    ctx.series.P_x.assign(instants * static_cast<std::size_t>(n1), 0.0);
    ctx.series.P_y.assign(instants * static_cast<std::size_t>(n1), 0.0);
    ctx.series.coincidence.assign(instants, 0.0);
  }
  ctx.series.snapshot_times = ctx.options.snapshots;
  ctx.series.snapshots.assign(ctx.options.snapshots.size() * nodes, 0.0);
  ctx.states.amp.reserve(
      static_cast<std::size_t>(kept_arrays_of(ctx.options, ctx.instants).states) * 4 * nodes);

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
void set_up_line(simulation& ctx, const line& line, int w) {
  const int N = ctx.lat.N;
  std::vector<int>& marks = w == 0 ? ctx.shifts.ib : ctx.shifts.jb;
  for (int a : line.broken_links) marks[static_cast<std::size_t>(a + N)] = 1;
  for (int k = 0; k < ctx.lat.Nodes1D; ++k) {
    ctx.coins.pos_coin[k][w] = code_of(line.coin);
    ctx.coins.pos_coin_altered[k][w] = code_of(line.coin);
  }
  if (line.per_step_coin) {
    // One coin drawn per step serves every position of this walker.
    for (int k = 0; k < ctx.lat.Nodes1D; ++k)
      ctx.coins.pos_coin[k][w] = code_of(coin_kind::per_step);
    (w == 0 ? ctx.coins.range1_fixed : ctx.coins.range2_fixed).assign(1, line.per_step_bounds);
  }
  std::vector<angle_bounds>& ranges = w == 0 ? ctx.coins.range1 : ctx.coins.range2;
  ranges.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), angle_bounds{});
  for (const auto& [position, bounds] : line.range_coins) {
    const std::size_t p = static_cast<std::size_t>(position + N);
    ctx.coins.pos_coin[p][w] = code_of(coin_kind::ranged);
    ranges[p] = bounds;
  }
}

// The normalised initial amplitudes in s1, point by point (a later point on
// the same node and coin replaces the earlier one); its reach grows by each
// point, so that the sums over it (and the first step) visit only the
// occupied box.
void place_initial_state(simulation& ctx) {
  if (!ctx.desc.initial_state.empty()) {
    // A whole state: its reach is looked for when first asked.
    const point_weights w = weigh(ctx.desc.initial_state);
    for (std::size_t k = 0; k < ctx.desc.initial_state.size(); ++k)
      ctx.s1.amp[k] = normalised_amplitude(ctx.desc.initial_state[k], w);
    forget_reach(ctx.s1);
    return;
  }
  const point_weights w = weigh(ctx.desc.points);
  ctx.s1.reach = no_reach();
  for (const point& pt : ctx.desc.points) {
    const int p = pt.i + ctx.lat.N, q = pt.j + ctx.lat.N;
    ctx.s1.reach = reach_hull(ctx.s1.reach, reach_box{true, p, p, q, q});
    amplitude(ctx.s1, biject(ctx.lat, pt.i, pt.j), pt.coin) = normalised_amplitude(pt, w);
  }
}

}  // namespace

void set_up_walk(simulation& ctx) {
  const walk& d = ctx.desc;
  ctx.lat.N = d.N;
  ctx.instants = d.steps + 1;  // the initial instant is recorded too
  initialize_global_variables(ctx);
  circ(ctx.lat, ctx.shifts);
  set_up_line(ctx, d.walker1, 0);
  set_up_line(ctx, d.walker2, 1);
  place_initial_state(ctx);
  // Reflecting ends last, so that they override every coin the lines gave the end sites.
  if (d.walker1.walls) reflect_i(ctx.lat, ctx.coins);
  if (d.walker2.walls) reflect_j(ctx.lat, ctx.coins);
}

}  // namespace duowalk
