#include "walk/step.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "coins/joint_coin.h"
#include "observables/hitting.h"
#include "topology/broken_links.h"
#include "topology/shift_table.h"
#include "base/threads.h"
#include "walk/coin_shift.h"
#include "walk/collision_phase.h"
#include "model/lattice.h"
#include "walk/observe.h"
#include "model/reach.h"
#include "walk/pipeline.h"
#include "walk/sweep.h"

namespace duowalk {

namespace {

// For the slots of the nodes of box, in node order: first dst = src there,
// then dst[dest(a, k)] = src[a, k], later writes winning.
void copy_and_scatter(const shift_table& table, const state& src, state& dst, int n1,
                      const reach_box& box) {
  const int w = box.hi2 - box.lo2 + 1;
  for (int p = box.lo1; p <= box.hi1; ++p) {
    const std::size_t first = (static_cast<std::size_t>(p) * n1 + box.lo2) * 4;
    std::copy(src.amp.begin() + static_cast<long>(first),
              src.amp.begin() + static_cast<long>(first) + 4L * w,
              dst.amp.begin() + static_cast<long>(first));
  }
  for (int p = box.lo1; p <= box.hi1; ++p) {
    const std::size_t first = (static_cast<std::size_t>(p) * n1 + box.lo2) * 4;
    for (std::size_t e = first; e < first + 4 * static_cast<std::size_t>(w); ++e) {
      const int* entry = table.data() + 2 * e;
      dst.amp[static_cast<std::size_t>(entry[0]) * 4 + entry[1]] = src.amp[e];
    }
  }
}

// Whether every move of the base table (and so of every table the broken
// links make from it, which only turn moves back onto their own site) stays
// within one site; looked at once per table.
bool moves_one_site(simulation& ctx) {
  if (ctx.shifts.base_table_local < 0)
    ctx.shifts.base_table_local =
        table_moves_one_site(ctx.lat, written_shift_cond(ctx.lat, ctx.shifts));
  return ctx.shifts.base_table_local == 1;
}

}  // namespace

namespace {

// The step from cur into buf. With t >= 0 it also records instant t of the
// new state, its rows observed as the coin-and-shift pass makes each one
// final, while it is still in cache (the same numbers as record_observables
// after the step, which reads the whole state once more); that needs moves
// within one site. The step's links are drawn here unless `drawn` holds
// them. Returns whether it recorded.
bool step_recording(simulation& ctx, state& cur, state& buf, int t, const step_links* drawn) {
  step_links fresh;
  if (drawn == nullptr) fresh = draw_links(ctx.lat, ctx.desc, ctx.shifts, ctx.coins, ctx.rng);
  const step_links& links = drawn != nullptr ? *drawn : fresh;
  // On the plain torus, links that send no two moves into one slot are
  // computed with the moves; else they are written into the working table.
  step_moves moves;
  const shift_table* table = nullptr;
  if (ctx.shifts.base_table_is_torus && links.permutation) {
    ctx.shifts.shift_is_permutation = true;
    moves.links = &links;
  } else {
    table = &shift_table_of_links(ctx.lat, ctx.desc, ctx.shifts, links);
    moves.table = table;
  }
  draw_per_step_coins(ctx.desc, ctx.coins, ctx.rng);
  prepare_coins(ctx.lat, ctx.desc, ctx.coins, ctx.rng);
  const int n1 = ctx.lat.Nodes1D;
  const double phi = ctx.desc.collision_phase;
  const bool local = moves_one_site(ctx);
  const reach_box from = reach_of(cur, n1);
  if (ctx.shifts.shift_is_permutation) {
    // The nodes visited: the reach of cur, and every node one move away from
    // the reach of the spare buffer, so that each slot it may hold nonzero is
    // overwritten (with the zero of an empty node where need be).
    const reach_box spare = reach_of(buf, n1);
    const reach_box b = local ? reach_hull(from, grow_reach(spare, n1)) : full_reach(n1);
    const reach_box reached = local ? grow_reach(b, n1) : full_reach(n1);
    const bool record = t >= 0 && local;
    instant_rows in;
    std::function<void(int)> observe;
    row_handover handover{};
    if (record) {
      // Outside `reached` buf holds zeros already: the spare's reach is inside b.
      in = begin_instant(ctx, buf, reached);
      // Each row's meeting node takes its collision phase once the row is
      // final, before it is observed.
      observe = [&](int r) {
        if (phi != 0.0) apply_collision_phase(ctx.lat, phi, buf, r);
        observe_row(ctx, in, r);
      };
      handover = row_handover{in.box.lo1, in.box.hi1, &observe};
    }
    coin_and_shift(ctx, moves, b, cur, buf, record && !empty_reach(in.box) ? &handover : nullptr);
    buf.reach = reached;
    std::swap(cur.amp, buf.amp);      // the amplitudes stay where they are: in.amp holds
    std::swap(cur.reach, buf.reach);  // buf keeps the previous state and its reach
    if (!record && phi != 0.0) apply_collision_phase(ctx.lat, phi, cur);
    if (record) finish_instant(ctx, in, t);
    return record;
  }
  // Two moves into one slot: slots that no entry names keep their post-coin
  // value, and of two writes into one slot the later in node order wins.
  // With moves within one site, a slot that may end nonzero lies within one
  // site of the reach and every slot writing into it within two, so the
  // coin, the copy and the writes visit that box in node order (and the
  // spare buffer's reach, to overwrite what it holds). Elsewhere both
  // buffers hold zeros, as the whole-lattice pass would leave them (up to
  // the sign of a zero).
  const reach_box box =
      local ? reach_hull(grow_reach(grow_reach(from, n1), n1), reach_of(buf, n1)) : full_reach(n1);
  // The writes go back into cur, which an earlier instant's spectra may still read.
  if (ctx.pipeline != nullptr) ctx.pipeline->wait_until_unread(cur);
  apply_joint_coin(ctx.lat, ctx.coins, cur, buf, box);
  copy_and_scatter(*table, buf, cur, n1, box);
  buf.reach = from;  // the coin keeps zeros zero
  cur.reach = local ? grow_reach(from, n1) : full_reach(n1);
  if (phi != 0.0) apply_collision_phase(ctx.lat, phi, cur);
  return false;
}

}  // namespace

void step(simulation& ctx, state& cur, state& buf) { step_recording(ctx, cur, buf, -1, nullptr); }

void step_and_record(simulation& ctx, int t) {
  if (!step_recording(ctx, ctx.s1, ctx.s2, t, nullptr)) record_observables(ctx, t);
}

void step_and_record(simulation& ctx, int t, const step_links& drawn) {
  if (!step_recording(ctx, ctx.s1, ctx.s2, t, &drawn)) record_observables(ctx, t);
}

void measure_options(simulation& ctx, state& s, int option, int t, int first) {
  if (option == 1) {
    one_shot_probability_hit(ctx.lat, ctx.desc.targets, ctx.series, s, t);
  } else if (option == 2) {
    first_time_prob_hit(ctx.lat, ctx.desc.targets, ctx.series, s, first, t, ctx.notes);
  } else if (option == 3) {
    first_time_prob_hit(ctx.lat, ctx.desc.targets, ctx.series, s, first, t, ctx.notes);
    average_hitting_time(ctx.series, t);
    concurrent_hitting_time(ctx.series, t);
  }
}

namespace {

// The box of the walk's largest instant: while every move stays within one
// site, the reach grows by at most one site a step on each side, so the last
// instant's is at most the first one's grown once per step.
reach_box last_reach(simulation& ctx) {
  const int n1 = ctx.lat.Nodes1D;
  reach_box b = reach_of(ctx.s1, n1);
  if (empty_reach(b)) return b;
  if (!moves_one_site(ctx)) return full_reach(n1);
  const auto rows = [](int lo, int hi) { return hi - lo + 1; };
  for (int t = 1; t < ctx.instants; ++t) {
    if (rows(b.lo1, b.hi1) == n1 && rows(b.lo2, b.hi2) == n1) break;
    b = grow_reach(b, n1);
  }
  return b;
}

// Starts the team of threads that the walk's largest instant will take,
// before the first step: threads started mid-walk hold it up. A walk of few
// steps on a large lattice takes few threads.
void start_walk_threads(simulation& ctx) {
  const reach_box b = last_reach(ctx);
  if (empty_reach(b)) return;
  const int rows = b.hi1 - b.lo1 + 1, cols = b.hi2 - b.lo2 + 1;
  start_threads(rows, static_cast<long>(rows) * cols);
}

// The spectra's own threads, where the walk has spectra that read its state
// and threads to spare: the walk runs ahead of them on its own team.
struct walk_threads {
  simulation& ctx;
  std::unique_ptr<spectra_pipeline> pipeline;
  explicit walk_threads(simulation& c) : ctx(c) {
    // A walk too narrow to share its loops has spectra too small to pay for a team.
    const int threads = thread_count();
    const reach_box b = last_reach(ctx);
    const bool wide =
        !empty_reach(b) && std::max(b.hi1 - b.lo1, b.hi2 - b.lo2) + 1 >= parallel_min_sites;
    if (spectra_read_the_state(ctx.desc) && threads > 1 && wide && !in_parallel_region()) {
      pipeline = std::make_unique<spectra_pipeline>(ctx, threads, ctx.engine.spectra_queue);
      ctx.pipeline = pipeline.get();
    }
    start_walk_threads(ctx);
  }
  ~walk_threads() {
    if (pipeline != nullptr) ctx.pipeline = nullptr;
  }
  walk_threads(const walk_threads&) = delete;
  walk_threads& operator=(const walk_threads&) = delete;
};

}  // namespace

namespace {

// The instants from t to the next snapshot instant, or to the last instant.
int instants_up_to_snapshot(const simulation& ctx, int t) {
  for (const int u : ctx.options.snapshots)
    if (u >= t) return u - t + 1;
  return ctx.instants - t;
}

// Instant t's P, when it is a snapshot instant, and its state, when states
// are kept and it is one or the last: both are whole once t is recorded.
void keep_instant(simulation& ctx, int t) {
  const std::vector<int>& times = ctx.options.snapshots;
  const auto at = std::lower_bound(times.begin(), times.end(), t);
  const bool snapshot = at != times.end() && *at == t;
  if (snapshot) {
    const std::size_t nodes = static_cast<std::size_t>(ctx.lat.Nodes);
    std::copy(ctx.dist.P.begin(), ctx.dist.P.begin() + static_cast<long>(nodes),
              ctx.series.snapshots.begin() + static_cast<long>((at - times.begin()) * nodes));
  }
  if (ctx.options.keep_states && (snapshot || t == ctx.instants - 1)) {
    ctx.states.times.push_back(t);
    ctx.states.amp.insert(ctx.states.amp.end(), ctx.s1.amp.begin(),
                          ctx.s1.amp.begin() + 4L * ctx.lat.Nodes);
  }
}

}  // namespace

void qw_on_plane(simulation& ctx) {
  walk_threads threads(ctx);
  spectra_pipeline* const pipeline = threads.pipeline.get();
  int reported = 0;
  // The instants whose observables are all recorded, in order.
  const auto report = [&](int up_to) {
    for (; reported < up_to; ++reported)
      if (ctx.on_instant) ctx.on_instant(ctx, reported);
  };
  for (int t = 0; t < ctx.instants;) {
    // Where no measurement comes between a step and its instant, several
    // instants may come from one sweep over the state; their console lines
    // go first, in order.
    // A sweep ends at the next snapshot instant: only a sweep's last instant
    // keeps its whole P.
    const int count = t > 0 && ctx.desc.hitting == hitting_mode::none
                          ? instants_in_one_sweep(ctx, instants_up_to_snapshot(ctx, t))
                          : 1;
    for (int u = t; u < t + count; ++u) {
      ctx.t_counter = u;
      if (ctx.on_console_line) ctx.on_console_line(ctx, u, true);
      if (ctx.console != nullptr) std::fprintf(ctx.console, "step = %d \n ", u);
      if (ctx.on_console_line) ctx.on_console_line(ctx, u, false);
    }
    if (pipeline != nullptr && t > 0) pipeline->free_spare(ctx.s2);
    if (count > 1) {
      steps_and_record(ctx, t, count);
    } else if (t > 0 && ctx.desc.hitting == hitting_mode::none) {
      step_and_record(ctx, t);  // no measurement comes between the step and the instant
    } else {
      if (t > 0) {
        step(ctx, ctx.s1, ctx.s2);
        measure_options(ctx, ctx.s1, static_cast<int>(ctx.desc.hitting), t, 2);
        normalize_state(ctx.s1, ctx.series.norm_factor[t]);
      }
      record_observables(ctx, t);
    }
    t += count;
    keep_instant(ctx, t - 1);
    report(pipeline != nullptr ? pipeline->done_instants() : t);
  }
  if (pipeline != nullptr) {
    pipeline->finish();
    report(ctx.instants);
  }
}

}  // namespace duowalk
