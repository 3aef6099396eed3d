#include "walk/sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "coins/joint_coin.h"
#include "base/threads.h"
#include "topology/broken_links.h"
#include "walk/coin_shift.h"
#include "walk/collision_phase.h"
#include "walk/observe.h"
#include "model/observables.h"
#include "model/reach.h"
#include "walk/step.h"

namespace duowalk {

namespace {

// Which tasks of a sweep are done. Task (j, r), j = 1 .. k, is step j at
// walker-1 row r (reading the state after step j - 1, writing rows r - 1
// and r + 1 of the other buffer, and row r where a broken link keeps walker
// 1 on its site) or the observation of row r of instant j; j = 0 stands for
// the state the sweep starts from, made and observed.
//
// Step j at r writes into the buffer that step j - 1 read and instant j - 2
// was observed in, so it waits for step j - 1 at r - 1, r and r + 1 (its
// input is then complete, and those rows of the buffer read), for instant
// j - 1 at r (whose meeting node takes the collision phase as it is
// observed) and for instant j - 2 at the same rows. Instant j at r waits for step j at r - 1,
// r and r + 1 and for instant j - 1 at r (P_av adds the instants in order).
struct sweep_tasks {
  int n1, k;
  std::vector<unsigned char> stepped, observed;  // [j * n1 + r]
  sweep_tasks(int n1_, int k_)
      : n1(n1_),
        k(k_),
        stepped(static_cast<std::size_t>(k_ + 1) * n1_, 0),
        observed(static_cast<std::size_t>(k_ + 1) * n1_, 0) {
    std::fill(stepped.begin(), stepped.begin() + n1, 1);
    std::fill(observed.begin(), observed.begin() + n1, 1);
  }
  int wrap(int r) const { return r < 0 ? r + n1 : (r >= n1 ? r - n1 : r); }
  unsigned char& step_flag(int j, int r) { return stepped[static_cast<std::size_t>(j) * n1 + r]; }
  unsigned char& seen_flag(int j, int r) { return observed[static_cast<std::size_t>(j) * n1 + r]; }
  bool all_done() const {
    return std::find(stepped.begin(), stepped.end(), 0) == stepped.end() &&
           std::find(observed.begin(), observed.end(), 0) == observed.end();
  }
};

// The tasks of one sweep and what they act on.
struct sweep_work {
  sweep_tasks& tasks;
  const std::vector<std::function<void(int)>>& step_rows;  // [j](r)
  std::vector<instant_rows>& instants;                     // [j]
  simulation& ctx;

  // Row r of instant j, final: its meeting node takes the collision phase,
  // then the row is observed. Instant j is in buffer j % 2 (ctx.s1 for even j).
  void observe(int j, int r) {
    const double phi = ctx.desc.collision_phase;
    if (phi != 0.0) apply_collision_phase(ctx.lat, phi, j % 2 == 0 ? ctx.s1 : ctx.s2, r);
    observe_row(ctx, instants[static_cast<std::size_t>(j)], r);
  }

  // One thread's pass down rows lo .. hi (cyclic, hi may pass n1): each task
  // whose row is among them and whose rows waited for are done, in the order
  // that lets each row's next steps follow while it is in cache. `may_read`
  // says which rows this thread may look at the flags of: those no other
  // thread writes meanwhile. At wavefront p the pass does tasks at rows
  // p - k .. p and reads flags at rows p - k - 1 .. p + 1; after it, it
  // calls passed(p).
  template <class MayRead, class Passed>
  void pass(int lo, int hi, MayRead may_read, Passed passed) {
    sweep_tasks& f = tasks;
    const auto in_pass = [&](int r) { return r >= lo && r <= hi; };
    const auto stepped = [&](int j, int r) {
      return j == 0 || (may_read(r) && f.step_flag(j, f.wrap(r)) != 0);
    };
    const auto seen = [&](int j, int r) {
      return j <= 0 || (may_read(r) && f.seen_flag(j, f.wrap(r)) != 0);
    };
    for (int p = lo; p <= hi + f.k; ++p)
      for (int j = 1; j <= f.k; ++j) {
        const int r = p - j + 1;
        if (in_pass(r) && f.step_flag(j, f.wrap(r)) == 0 && stepped(j - 1, r - 1) &&
            stepped(j - 1, r) && stepped(j - 1, r + 1) && seen(j - 1, r) && seen(j - 2, r - 1) &&
            seen(j - 2, r) && seen(j - 2, r + 1)) {
          step_rows[static_cast<std::size_t>(j)](f.wrap(r));
          f.step_flag(j, f.wrap(r)) = 1;
        }
        const int s = r - 1;
        if (in_pass(s) && f.seen_flag(j, f.wrap(s)) == 0 && stepped(j, s - 1) && stepped(j, s) &&
            stepped(j, s + 1) && seen(j - 1, s)) {
          observe(j, f.wrap(s));
          f.seen_flag(j, f.wrap(s)) = 1;
        }
        if (j == f.k) passed(p);
      }
  }
};

}  // namespace

int instants_in_one_sweep(simulation& ctx, int left) {
  const int most = std::min(left, ctx.engine.steps_per_sweep);
  if (most < 2 || ctx.lat.N < 1) return 1;
  if (!ctx.shifts.base_table_is_torus) return 1;
  // A sweep observes its instants before it has made the last of them, and
  // the state itself is then that of the last instant.
  for (const observable& o : observables)
    if (o.reads_state && switched_on(ctx.desc, o.when)) return 1;
  const int n1 = ctx.lat.Nodes1D;
  const reach_box& b = reach_of(ctx.s1, n1);
  if (b.lo1 != 0 || b.hi1 != n1 - 1 || b.lo2 != 0 || b.hi2 != n1 - 1) return 1;
  return most;
}

namespace {

// One step's coin and shift by rows, with its links drawn already (none sends
// two moves into one slot), and the coins drawn now, after those links.
std::function<void(int)> step_rows_after_links(simulation& ctx, const step_links& links,
                                               const state& cur, state& out) {
  draw_per_step_coins(ctx.desc, ctx.coins, ctx.rng);
  prepare_coins(ctx.lat, ctx.desc, ctx.coins, ctx.rng);
  step_moves moves;
  moves.links = &links;
  return coin_and_shift_rows(ctx, moves, full_reach(ctx.lat.Nodes1D), cur, out);
}

// Run b's first row moved to the nearest row 16 m + 17 - k (16 the
// marginal's block rows, k the sweep's steps), where every run stays at
// least `least` rows long: instant j's rows from the seam's row at + j on,
// which run b observes before the seam's rows before them, then keep only
// the last 16 - (at + j) % 16 rows of a block (see choose_block_sums).
std::vector<int> runs_at_blocks(const std::vector<int>& first, int least, int k) {
  const int B = marginal_block_rows;
  const int offset = ((B + 1 - k) % B + B) % B;
  std::vector<int> moved = first;
  const int runs = static_cast<int>(first.size()) - 1;
  for (int b = 1; b < runs; ++b)
    moved[static_cast<std::size_t>(b)] =
        std::max(0, first[static_cast<std::size_t>(b)] - offset + B / 2) / B * B + offset;
  for (int b = 0; b < runs; ++b)
    if (moved[static_cast<std::size_t>(b) + 1] - moved[static_cast<std::size_t>(b)] < least)
      return first;
  return moved;
}

// Whether `first` (run b's first row first[b], n1 after the last) cuts the
// n1 rows into at most `threads` runs, each at least `least` rows long.
bool runs_fit(const std::vector<int>& first, int n1, int threads, int least) {
  const std::size_t runs = first.size() > 0 ? first.size() - 1 : 0;
  if (runs < 1 || runs > static_cast<std::size_t>(threads) || first.front() != 0 ||
      first.back() != n1)
    return false;
  for (std::size_t b = 0; b < runs; ++b)
    if (first[b + 1] - first[b] < least) return false;
  return true;
}

// How the blocks of walker 2's marginal of each instant of the sweep are
// summed. Run b's thread observes instant j's rows first + j .. next - 1 + j
// (first and next the first rows of runs b and b + 1, cyclically), in
// increasing i: its own pass those up to next - 1 - j, then its pass over
// seam b + 1 the rest. So the rows of a block before the first row
// first + j of any run that falls inside it are one thread's, in increasing
// i, and go to the column sums as they come; the block keeps the P of its
// rows from that row on, which other threads observe, before or after them,
// and adds them once all are observed. Without seams (runs too short: the
// rows left go step by step, in any order) every block keeps all its rows.
void choose_block_sums(simulation& ctx, std::vector<instant_rows>& instants, int k,
                       const std::vector<int>& run_first, bool seams) {
  const int n1 = ctx.lat.Nodes1D, B = marginal_block_rows;
  const int blocks = (n1 - 1) / B + 1;
  std::vector<std::vector<int>> first_kept(static_cast<std::size_t>(k) + 1);
  std::size_t kept_rows = 0;  // of the instants but the last
  for (int j = 1; j <= k; ++j) {
    const reach_box& box = instants[static_cast<std::size_t>(j)].box;
    std::vector<int>& from = first_kept[static_cast<std::size_t>(j)];
    from.resize(static_cast<std::size_t>(blocks));
    for (int m = 0; m < blocks; ++m)
      from[static_cast<std::size_t>(m)] =
          seams ? block_last_row(box, m) + 1 : block_first_row(box, m);
    // The instants are of the whole torus: block m holds rows 16 m .. 16 m + 15.
    if (seams)
      for (std::size_t b = 0; b + 1 < run_first.size(); ++b) {
        const int at = (run_first[b] + j) % n1;
        int& f = from[static_cast<std::size_t>(at / B)];
        if (at % B != 0) f = std::min(f, at);
      }
    if (j < k)
      for (int m = 0; m < blocks; ++m)
        kept_rows += static_cast<std::size_t>(block_last_row(box, m) + 1 -
                                              from[static_cast<std::size_t>(m)]);
  }
  if (ctx.engine.P_seam_rows.size() < kept_rows * n1) ctx.engine.P_seam_rows.resize(kept_rows * n1);
  double* next = ctx.engine.P_seam_rows.data();
  for (int j = 1; j <= k; ++j) {
    instant_rows& in = instants[static_cast<std::size_t>(j)];
    in.first_kept = std::move(first_kept[static_cast<std::size_t>(j)]);
    for (int m = 0; m < blocks; ++m) {
      const int from = in.first_kept[static_cast<std::size_t>(m)];
      const int first = block_first_row(in.box, m), last = block_last_row(in.box, m);
      // Its kept rows, and the last of its rows before them.
      if (from <= last)
        in.rows_left[m].store(last + 1 - from + (from > first ? 1 : 0), std::memory_order_relaxed);
    }
    if (j == k) continue;  // its P is all kept, in P
    in.P = nullptr;
    in.block_rows.assign(static_cast<std::size_t>(blocks), nullptr);
    for (int m = 0; m < blocks; ++m) {
      const int from = in.first_kept[static_cast<std::size_t>(m)], last = block_last_row(in.box, m);
      if (from > last) continue;
      in.block_rows[static_cast<std::size_t>(m)] = next;
      next += static_cast<std::size_t>(last + 1 - from) * n1;
    }
  }
}

// Instants t .. t + k - 1 in one sweep, step j's rows step_rows[j].
void sweep(simulation& ctx, int t, const std::vector<std::function<void(int)>>& step_rows) {
  const int n1 = ctx.lat.Nodes1D, k = static_cast<int>(step_rows.size()) - 1;
  const reach_box all = full_reach(n1);
  state* const buffer[2] = {&ctx.s1, &ctx.s2};
  std::vector<instant_rows> instants(static_cast<std::size_t>(k + 1));
  for (int j = 1; j <= k; ++j)
    instants[static_cast<std::size_t>(j)] = begin_instant(ctx, *buffer[j % 2], all);

  sweep_tasks tasks(n1, k);
  sweep_work work{tasks, step_rows, instants, ctx};
  const int threads = threads_for_nodes(n1, static_cast<long>(n1) * n1);
  // One run of rows per thread, run b on thread b, as long as thread b's
  // speed in the sweep before asks (runs_by_speed): the cores of a shared
  // machine differ in speed, and a thread keeps its core from one sweep to
  // the next. Seam b lies between runs b - 1 and b (seam 0 where the cycle
  // closes). What a sweep of the runs leaves lies within k rows of a seam:
  // the rows first - k .. first + k - 1 around it, whose tasks wait on the
  // last tasks of run b - 1 and on the first of run b. So run b - 1's thread
  // makes them as soon as its run is done, while those rows are still in its
  // cache, once run b has passed wavefront first + 2k + 1: from then on run
  // b reads and writes no flag and no row at first + k or before, and the
  // seam none beyond (runs are at least 2k + 2 rows long), so the two go on
  // side by side.
  const std::vector<int>& given = ctx.engine.sweep_runs;
  if (!given.empty() && !runs_fit(given, n1, std::max(threads, 1), 2 * k + 2))
    throw std::logic_error("the runs given for a sweep do not fit it");
  std::vector<int> run_first;
  std::vector<double> run_seconds, seam_seconds;
  std::unique_ptr<std::atomic<int>[]> runs_started;
  int runs = 1;
  bool seams = false, left = false;
  std::vector<instant_totals> totals(static_cast<std::size_t>(k + 1));
#pragma omp parallel if (threads > 1) num_threads(threads)
  {
    const int me = thread_index();
#pragma omp single
    {
      if (!given.empty() && runs_fit(given, n1, team_size(), 2 * k + 2)) {
        run_first = given;
        runs = static_cast<int>(run_first.size()) - 1;
      } else {
        runs = std::max(1, std::min(team_size(), n1 / (2 * k + 2)));
        run_first = runs_at_blocks(runs_by_speed(ctx.engine.sweep_row_seconds, n1, runs, 2 * k + 2,
                                                 ctx.engine.sweep_seam_seconds),
                                   2 * k + 2, k);
      }
      seams = n1 / runs >= 2 * k + 2;
      choose_block_sums(ctx, instants, k, run_first, seams);
      run_seconds.assign(static_cast<std::size_t>(runs), 0.0);
      seam_seconds.assign(static_cast<std::size_t>(runs), 0.0);
      runs_started.reset(new std::atomic<int>[static_cast<std::size_t>(runs)]);
      for (int b = 0; b < runs; ++b) runs_started[b].store(0, std::memory_order_relaxed);
    }
    if (me < runs) {
      // This thread's run on its own; a row of another run counts as not done.
      const int first = run_first[static_cast<std::size_t>(me)];
      const int last = run_first[static_cast<std::size_t>(me) + 1] - 1;
      const auto start = std::chrono::steady_clock::now();
      work.pass(
          first, last,
          [&](int r) {
            r = tasks.wrap(r);
            return r >= first && r <= last;
          },
          [&](int p) {
            if (p == first + 2 * k + 1) runs_started[me].store(1, std::memory_order_release);
          });
      run_seconds[static_cast<std::size_t>(me)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seams) {
        const int next = (me + 1) % runs;
        while (runs_started[next].load(std::memory_order_acquire) == 0) std::this_thread::yield();
        const int at = run_first[static_cast<std::size_t>(next)];
        const auto seam_start = std::chrono::steady_clock::now();
        work.pass(
            at - k, at + k - 1, [](int) { return true; }, [](int) {});
        seam_seconds[static_cast<std::size_t>(me)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - seam_start).count();
      }
    }
#pragma omp barrier
#pragma omp single
    left = !tasks.all_done();
    // Runs too short for that: step by step, every row of a step at once.
    if (left)
      for (int j = 1; j <= k; ++j) {
#pragma omp for schedule(static)
        for (int r = 0; r < n1; ++r)
          if (tasks.step_flag(j, r) == 0) {
            step_rows[static_cast<std::size_t>(j)](r);
            tasks.step_flag(j, r) = 1;
          }
#pragma omp for schedule(static)
        for (int r = 0; r < n1; ++r)
          if (tasks.seen_flag(j, r) == 0) {
            work.observe(j, r);
            tasks.seen_flag(j, r) = 1;
          }
      }
      // Each instant's sums over its rows, the instants side by side.
#pragma omp for schedule(dynamic, 1)
    for (int j = 1; j <= k; ++j)
      totals[static_cast<std::size_t>(j)] =
          totals_of_instant(ctx, instants[static_cast<std::size_t>(j)]);
  }

  // Seconds per row of each run, and of each seam, for the next sweep's shares.
  ctx.engine.sweep_row_seconds.assign(static_cast<std::size_t>(runs), 0.0);
  for (int b = 0; b < runs && runs > 1; ++b)
    ctx.engine.sweep_row_seconds[static_cast<std::size_t>(b)] =
        run_seconds[static_cast<std::size_t>(b)] /
        (run_first[static_cast<std::size_t>(b) + 1] - run_first[static_cast<std::size_t>(b)]);
  ctx.engine.sweep_seam_seconds = seam_seconds;

  // The last state is in buffer k % 2; the other holds the one before it.
  if (k % 2 == 1) std::swap(ctx.s1.amp, ctx.s2.amp);
  ctx.s1.reach = ctx.s2.reach = all;
  for (int j = 1; j <= k; ++j) finish_instant(ctx, totals[static_cast<std::size_t>(j)], t + j - 1);
}

}  // namespace

void steps_and_record(simulation& ctx, int t, int count) {
  // Each step's links, then its coins, in the order one step at a time
  // draws them; step j reads buffer (j - 1) % 2 and writes buffer j % 2. A
  // step whose links send two moves into one slot ends the sweep before it
  // and is made on its own, with the links it drew.
  std::vector<step_links> links;
  links.reserve(static_cast<std::size_t>(count));  // the rows hold pointers into each
  std::vector<std::function<void(int)>> step_rows(1);
  state* const buffer[2] = {&ctx.s1, &ctx.s2};
  for (int j = 1; j <= count; ++j) {
    step_links drawn = draw_links(ctx.lat, ctx.desc, ctx.shifts, ctx.coins, ctx.rng);
    if (!drawn.permutation) {
      const int swept = j - 1;
      if (swept > 0) sweep(ctx, t, step_rows);
      step_and_record(ctx, t + swept, drawn);
      const int rest = count - j;
      if (rest > 0) {
        if (instants_in_one_sweep(ctx, rest) == rest)
          steps_and_record(ctx, t + j, rest);
        else
          for (int u = t + j; u < t + count; ++u) step_and_record(ctx, u);
      }
      return;
    }
    links.push_back(std::move(drawn));
    step_rows.push_back(
        step_rows_after_links(ctx, links.back(), *buffer[(j - 1) % 2], *buffer[j % 2]));
  }
  sweep(ctx, t, step_rows);
}

}  // namespace duowalk
