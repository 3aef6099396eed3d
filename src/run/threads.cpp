/*
 * Chooses how many threads a parallel loop gets from its number of tasks. largest_team only grows
 * between calls of set_thread_count, and threads_for gives that largest size to smaller loops too,
 * capped by thread_count. Without OpenMP the cap is 1, so loops get one thread.
 */
#include "run/threads.h"

#include <atomic>
#include <thread>

#ifdef DUOWALK_HAVE_OPENMP
#include <omp.h>
#endif

namespace duowalk {

namespace {
// The largest team of the loops so far (back to 1 when the count is set).
std::atomic<int> largest_team{1};
}  // namespace

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void set_thread_count(int threads) {
  largest_team.store(1, std::memory_order_relaxed);
#ifdef DUOWALK_HAVE_OPENMP
  omp_set_num_threads(threads > 0 ? threads : hardware_threads());
#else
  (void)threads;
#endif
}

int thread_count() {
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
  // A failed exchange reloads seen, so the loop ends once some thread has stored at least want.
  while (want > seen && !largest_team.compare_exchange_weak(seen, want, std::memory_order_relaxed)) {
  }
  if (seen > want) want = seen;
  return want < most ? want : most;
}

int threads_for_size(int tasks, int size, int least) {
  const int by_size = least > 0 ? size / least : tasks;
  int want = tasks < by_size ? tasks : by_size;
  const int most = thread_count();
  if (want > most) want = most;
  if (want < 2) return 1;
  // threads_for would raise the team to shared, so the loop runs alone if that leaves a thread
  // less than `least`: size 1000 and least 250 allow 4, and after a team of 8 the answer is 1.
  const int shared = largest_team.load(std::memory_order_relaxed);
  if ((shared > want ? shared : want) > by_size) return 1;
  return threads_for(want);
}

void start_threads(int rows, long nodes) {
  if (rows < parallel_min_sites) return;  // such loops run on one thread
  [[maybe_unused]] const int team = threads_for_nodes(rows, nodes);
#pragma omp parallel if (team > 1) num_threads(team)
  {
  }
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
