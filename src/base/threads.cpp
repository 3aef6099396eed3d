#include "base/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef DUOWALK_HAVE_OPENMP
#include <omp.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace duowalk {

namespace {
// The largest team of the loops so far (back to 1 when the count is set).
std::atomic<int> largest_team{1};

// Puts each thread of a team of `team` but the calling one on a processor
// of its own, spread over the processors the process may use, and then lets
// it go anywhere again. A new thread otherwise starts on its maker's
// processor and waits there until the system moves it, which holds up the
// first tens of milliseconds of a walk. Where the placement was asked for
// through the OpenMP settings, it stands as asked.
void spread_team([[maybe_unused]] int team) {
#if defined(__linux__) && defined(DUOWALK_HAVE_OPENMP)
  for (const char* setting : {"OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY"})
    if (std::getenv(setting) != nullptr) return;
  if (team < 2 || omp_in_parallel()) return;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int here = sched_getcpu();
  std::vector<int> others;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed) && c != here) others.push_back(c);
  if (others.empty()) return;
  const long n = static_cast<long>(others.size());
#pragma omp parallel num_threads(team)
  {
    const int k = omp_get_thread_num();
    if (k > 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(others[static_cast<std::size_t>((k - 1) * n / (team - 1) % n)], &one);
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    }
  }
#endif
}
}  // namespace

int hardware_threads() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

int others_running() {
#if defined(__linux__)
  // The fourth field of /proc/loadavg is "runnable/all" threads of the
  // machine at this moment, the caller's own running one among them; a
  // moment may catch a burst, so the least of three, a millisecond apart,
  // and never more than the load of the last minute says.
  int least = -1;
  double minute = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return 0;
    int runnable = 0;
    const int read = std::fscanf(f, "%lf %*f %*f %d/", &minute, &runnable);
    std::fclose(f);
    if (read != 2) return 0;
    least = least < 0 ? runnable : std::min(least, runnable);
  }
  return std::max(0, std::min(least - 1, static_cast<int>(minute + 0.5)));
#else
  return 0;
#endif
}

int default_threads() { return std::max(1, hardware_threads() - others_running()); }

void set_thread_count(int threads) {
  largest_team.store(1, std::memory_order_relaxed);
#ifdef DUOWALK_HAVE_OPENMP
  omp_set_num_threads(threads > 0 ? threads : default_threads());
#else
  (void)threads;
#endif
}

namespace {
thread_local bool loops_alone = false;
}  // namespace

void keep_loops_on_this_thread() {
#ifdef DUOWALK_HAVE_OPENMP
  // A library built on the thread library (BLAS) sizes its teams by the
  // calling thread's setting.
  omp_set_num_threads(1);
#endif
  loops_alone = true;
}

bool in_parallel_region() {
#ifdef DUOWALK_HAVE_OPENMP
  return omp_in_parallel() != 0;
#else
  return false;
#endif
}

int thread_count() {
  if (loops_alone) return 1;
#ifdef DUOWALK_HAVE_OPENMP
  return omp_get_max_threads();
#else
  return 1;
#endif
}

int started_team() { return largest_team.load(std::memory_order_relaxed); }

int threads_for(int tasks) {
  if (tasks < 2) return 1;
  const int most = thread_count();
  int want = tasks < most ? tasks : most;
  int seen = largest_team.load(std::memory_order_relaxed);
  while (want > seen &&
         !largest_team.compare_exchange_weak(seen, want, std::memory_order_relaxed)) {
  }
  if (want > seen) spread_team(want < most ? want : most);  // the team grows: new threads
  if (seen > want) want = seen;
  return want < most ? want : most;
}

int threads_for_size(int tasks, int size, int least) {
  const int by_size = least > 0 ? size / least : tasks;
  int want = tasks < by_size ? tasks : by_size;
  const int most = thread_count();
  if (want > most) want = most;
  if (want < 2) return 1;
  const int shared = largest_team.load(std::memory_order_relaxed);
  if ((shared > want ? shared : want) > by_size) return 1;
  return threads_for(want);
}

int threads_for_nodes(int rows, long nodes) {
  const long by_work = nodes / nodes_per_thread;
  if (by_work >= 2) return threads_for(static_cast<int>(by_work < rows ? by_work : rows));
  int team = started_team();
  const int most = thread_count();
  if (team > most) team = most;
  if (team >= 2 && rows >= team && nodes >= team * least_nodes_per_thread) return team;
  return 1;
}

void start_threads(int rows, long nodes) {
  if (rows < parallel_min_sites) return;  // such loops run on one thread
  [[maybe_unused]] const int team = threads_for_nodes(rows, nodes);
#pragma omp parallel if (team > 1) num_threads(team)
  {}
}

std::vector<int> runs_by_speed(const std::vector<double>& seconds_per_row, int n1, int runs,
                               int least, const std::vector<double>& extra_seconds) {
  std::vector<int> first(static_cast<std::size_t>(runs) + 1);
  for (int b = 0; b <= runs; ++b) first[b] = static_cast<int>(static_cast<long>(n1) * b / runs);
  if (runs < 2 || seconds_per_row.size() != static_cast<std::size_t>(runs)) return first;
  std::vector<double> speed(static_cast<std::size_t>(runs));
  double mean = 0;
  for (int b = 0; b < runs; ++b) {
    if (!(seconds_per_row[b] > 0)) return first;
    speed[b] = 1.0 / seconds_per_row[b];
    mean += speed[b] / runs;
  }
  // Each thread's other work in rows of its own speed; all threads then end
  // together at T = (n1 + the other work) / the speeds, run b being
  // T speed_b - its other work long.
  const bool with_extra = extra_seconds.size() == static_cast<std::size_t>(runs);
  double total = 0, others = 0;
  std::vector<double> extra(static_cast<std::size_t>(runs), 0.0);
  for (int b = 0; b < runs; ++b) {
    speed[b] = std::clamp(speed[b], mean / 4, mean * 4);
    total += speed[b];
    if (with_extra && extra_seconds[b] > 0) extra[b] = extra_seconds[b] * speed[b];
    others += extra[b];
  }
  const double T = (n1 + others) / total;
  std::vector<int> shared(first.size());
  double sum = 0;
  for (int b = 0; b < runs; ++b) {
    shared[b] = static_cast<int>(std::lround(sum));
    sum += T * speed[b] - extra[b];
  }
  shared[runs] = n1;
  for (int b = 0; b < runs; ++b)
    if (shared[b + 1] - shared[b] < least) return first;
  return shared;
}

int thread_index() {
#ifdef DUOWALK_HAVE_OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

int team_size() {
#ifdef DUOWALK_HAVE_OPENMP
  return omp_get_num_threads();
#else
  return 1;
#endif
}

}  // namespace duowalk
