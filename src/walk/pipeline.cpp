#include "walk/pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "base/threads.h"
#include "model/observables.h"
#include "model/reach.h"
#include "observables/packed_state.h"
#include "observables/statistics.h"

namespace duowalk {

bool spectra_read_the_state(const walk& d) {
  // The discord's outcomes are taken only beside both position entropies.
  return switched_on(d, observable_switch::vn_x) || switched_on(d, observable_switch::vn_y) ||
         switched_on(d, observable_switch::ent_form);
}

int pipeline_capacity(int threads) { return std::clamp(2 * threads + 2, 1, 64); }

namespace {

// The pieces of an instant, after its state is packed.
enum piece : int { pack = 0, walker1 = 1, walker2 = 2, conditional = 3, outcomes = 4 };
// State buffers the walk may take while the instants it handed over are packed.
constexpr int spare_buffers = 2;
// Discord outcomes per piece: each is a small factor iteration.
constexpr int outcomes_per_piece = 8;

}  // namespace

struct instant_job {
  int t = 0;
  const complex* amp = nullptr;  // the instant's state, until it is packed
  reach_box box;
  amplitudes held;  // its buffer, where the walk handed it over before the packing was done
  bool handed = false;
  bool packed_done = false;
  coin_decomposition formation;
  occupied_state packed;
  double sx = 0, sy = 0;
  std::array<double, 4> S_conditional{};
  std::vector<complex> R[4];
  std::vector<int> R_rows[4];
  position_outcomes outcomes;
  std::atomic<int> left{0};
  std::atomic<int> conditionals_left{4};
};

namespace {

struct switches {
  bool x, y, both, formation, discord, vn_all, exact, x_from_conditionals;
};

switches switches_of(const simulation& ctx) {
  switches s{};
  s.x = switched_on(ctx.desc, observable_switch::vn_x);
  s.y = switched_on(ctx.desc, observable_switch::vn_y);
  s.both = s.x && s.y;
  s.formation = switched_on(ctx.desc, observable_switch::ent_form);
  s.discord = s.both && switched_on(ctx.desc, observable_switch::q_discord);
  s.vn_all = s.both && switched_on(ctx.desc, observable_switch::vn_m_info);
  s.exact = ctx.options.spectra == spectra_mode::exact;
  // In exact mode X_p is the sum of the conditional states' matrices,
  // which the entanglement of formation forms anyway.
  s.x_from_conditionals = s.exact && s.x && s.formation;
  return s;
}

}  // namespace

spectra_pipeline::spectra_pipeline(simulation& ctx, int workers, int capacity)
    : ctx_(ctx), capacity_(std::max(1, capacity)) {
  complete_.assign(static_cast<std::size_t>(std::max(0, ctx.instants)), 0);
  if (workers < 1) return;
#ifdef DUOWALK_HAVE_OPENMP
  // The workers are a team of the thread library's own, started from a
  // thread of theirs: the library then counts more threads than cores and
  // lets an idle thread of the walk's loops spin only briefly before it
  // sleeps, so that the walk's loops share their team as usual without
  // taking cores from the spectra while the walk waits for them.
  workers_.emplace_back([this, workers] {
#pragma omp parallel num_threads(workers)
    work();
  });
#else
  for (int w = 0; w < workers; ++w) workers_.emplace_back([this] { work(); });
#endif
}

spectra_pipeline::~spectra_pipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    packs_.clear();
    ready_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void spectra_pipeline::rethrow_failure() {
  if (failure_) std::rethrow_exception(failure_);
}

void spectra_pipeline::submit(int t, state& s) {
  auto job = std::make_unique<instant_job>();
  job->t = t;
  job->amp = s.amp.data();
  job->box = reach_of(s, ctx_.lat.Nodes1D);
  // rho_c is overwritten by the next instant: its decomposition is taken now.
  if (switches_of(ctx_).formation)
    job->formation = decompose_coin_state(ctx_.lat, ctx_.options.spectra, ctx_.dens);
  if (workers_.empty()) {
    instant_job& j = *job;
    run(task{&j, piece::pack, 0});  // runs every piece and finishes the instant
    rethrow_failure();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [&] { return failure_ || static_cast<int>(jobs_.size()) < capacity_; });
  rethrow_failure();
  packs_.push_back(task{job.get(), piece::pack, 0});
  jobs_.push_back(std::move(job));
  lock.unlock();
  work_ready_.notify_one();
}

void spectra_pipeline::free_spare(state& buf) {
  if (workers_.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  rethrow_failure();
  const auto holds = [&] { return reading(buf.amp.data()); };
  instant_job* job = holds();
  if (job == nullptr) return;
  if (free_.empty() && extra_buffers_ < spare_buffers) {
    ++extra_buffers_;
    lock.unlock();
    amplitudes fresh(buf.amp.size());  // zeros: a state with nothing in it
    lock.lock();
    free_.push_back(std::move(fresh));
    free_reach_.push_back(no_reach());
  }
  // Every extra buffer is held: the packing of the oldest comes soon.
  job_done_.wait(lock, [&] { return failure_ || !free_.empty() || holds() == nullptr; });
  rethrow_failure();
  job = holds();
  if (job == nullptr) return;
  job->held = std::move(buf.amp);
  job->handed = true;
  buf.amp = std::move(free_.back());
  buf.reach = free_reach_.back();
  free_.pop_back();
  free_reach_.pop_back();
}

instant_job* spectra_pipeline::reading(const complex* amp) const {
  for (const auto& j : jobs_)
    if (!j->packed_done && !j->handed && j->amp == amp) return j.get();
  return nullptr;
}

void spectra_pipeline::wait_until_unread(const state& s) {
  if (workers_.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [&] { return failure_ || reading(s.amp.data()) == nullptr; });
  rethrow_failure();
}

void spectra_pipeline::finish() {
  if (workers_.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [&] { return failure_ || jobs_.empty(); });
  rethrow_failure();
}

int spectra_pipeline::done_instants() {
  std::lock_guard<std::mutex> lock(mutex_);
  rethrow_failure();
  return done_;
}

void spectra_pipeline::work() {
  // The pieces run one per thread: their own loops stay on it, and so do
  // BLAS's.
  keep_loops_on_this_thread();
  for (;;) {
    task tk{};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !packs_.empty() || !ready_.empty(); });
      if (stopping_) return;
      std::deque<task>& from = packs_.empty() ? ready_ : packs_;
      tk = from.front();
      from.pop_front();
    }
    run(tk);
  }
}

void spectra_pipeline::queue_pieces(instant_job& job) {
  const switches sw = switches_of(ctx_);
  std::vector<task> pieces;
  if (sw.x && !sw.x_from_conditionals) pieces.push_back({&job, piece::walker1, 0});
  if (sw.y) pieces.push_back({&job, piece::walker2, 0});
  if (sw.formation)
    for (int k = 0; k < 4; ++k) pieces.push_back({&job, piece::conditional, k});
  if (sw.discord) {
    job.outcomes.box = job.box;
    job.outcomes.p.assign(static_cast<std::size_t>(ctx_.lat.Nodes1D), 0.0);
    job.outcomes.S.assign(static_cast<std::size_t>(ctx_.lat.Nodes1D), 0.0);
    const int rows = std::max(0, job.box.hi1 - job.box.lo1 + 1);
    for (int c = 0; c * outcomes_per_piece < rows; ++c)
      pieces.push_back({&job, piece::outcomes, c});
  }
  job.left.store(static_cast<int>(pieces.size()), std::memory_order_relaxed);
  if (pieces.empty()) {
    finish_job(job);
    return;
  }
  if (workers_.empty()) {
    for (const task& p : pieces) run(p);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // Ahead of later instants' pieces, so that instants end in order.
    ready_.insert(
        std::find_if(ready_.begin(), ready_.end(), [&](const task& q) { return q.job->t > job.t; }),
        pieces.begin(), pieces.end());
  }
  work_ready_.notify_all();
}

void spectra_pipeline::run(const task& tk) {
  instant_job& job = *tk.job;
  const spectra_mode spectra = ctx_.options.spectra;
  try {
    switch (tk.kind) {
      case piece::pack: {
        pack_occupied(job.amp, ctx_.lat.Nodes1D, job.box, job.packed);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          job.packed_done = true;
          if (job.handed) {  // its buffer goes back to the walk
            free_.push_back(std::move(job.held));
            free_reach_.push_back(job.box);
          }
        }
        job_done_.notify_all();
        queue_pieces(job);
        return;
      }
      case piece::walker1: job.sx = walker1_position_entropy(spectra, job.packed); break;
      case piece::walker2: job.sy = walker2_position_entropy(spectra, job.packed); break;
      case piece::conditional: {
        const int k = tk.index;
        if (!switches_of(ctx_).x_from_conditionals) {
          job.S_conditional[static_cast<std::size_t>(k)] =
              conditional_entropy_of(spectra, job.packed, job.formation, k);
          break;
        }
        job.S_conditional[static_cast<std::size_t>(k)] = conditional_entropy_of(
            spectra, job.packed, job.formation, k, &job.R[k], &job.R_rows[k]);
        if (job.conditionals_left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
          job.sx = walker1_entropy_from_conditionals(job.packed, job.formation, job.R, job.R_rows);
          for (std::vector<complex>& R : job.R) std::vector<complex>().swap(R);
        }
        break;
      }
      case piece::outcomes: {
        const int q0 = job.box.lo1 + tk.index * outcomes_per_piece;
        const int q1 = std::min(job.box.hi1 + 1, q0 + outcomes_per_piece);
        outcomes_of(spectra, job.packed, job.outcomes, q0, q1);
        break;
      }
      default: break;
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    if (tk.kind == piece::pack) {
      job.packed_done = true;
      stopping_ = true;
    }
  }
  if (tk.kind == piece::pack) {  // it failed: the instant ends here
    job_done_.notify_all();
    return;
  }
  piece_done(job);
}

void spectra_pipeline::piece_done(instant_job& job) {
  if (job.left.fetch_sub(1, std::memory_order_acq_rel) == 1) finish_job(job);
}

void spectra_pipeline::finish_job(instant_job& job) {
  // Every piece is done: the instant's series, in a fixed order.
  const switches sw = switches_of(ctx_);
  const int t = job.t;
  series_set& series = ctx_.series;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed = failure_ != nullptr;
  }
  if (!failed) {
    if (sw.x) series.S_x[t] = job.sx;
    if (sw.y) series.S_y[t] = job.sy;
    if (sw.vn_all) mutual_info_von_Neumann(series, t);
    if (sw.discord) {
      const std::vector<double>& p = job.outcomes.p;
      const std::vector<double>& S = job.outcomes.S;
      for (std::size_t q = 0; q < p.size(); ++q) series.S_y_pi[t] = series.S_y_pi[t] + p[q] * S[q];
      quantum_discord_calc(series, t);
    }
    if (sw.formation)
      series.E_f[t] = formation_total(
          job.formation, std::vector<double>(job.S_conditional.begin(), job.S_conditional.end()));
  }
  if (workers_.empty()) {
    done_ = t + 1;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<std::size_t>(t) < complete_.size()) complete_[static_cast<std::size_t>(t)] = 1;
    while (static_cast<std::size_t>(done_) < complete_.size() &&
           complete_[static_cast<std::size_t>(done_)] != 0)
      ++done_;
    jobs_.erase(
        std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.get() == &job; }));
  }
  job_done_.notify_all();
}

}  // namespace duowalk
