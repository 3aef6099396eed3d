#include "run/threads.h"

#include <thread>

#ifdef DUOWALK_HAVE_OPENMP
#include <omp.h>
#endif

namespace duowalk {

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void set_thread_count(int threads) {
#ifdef DUOWALK_HAVE_OPENMP
  omp_set_num_threads(threads > 0 ? threads : hardware_threads());
#else
  (void)threads;
#endif
}

int threads_for(int tasks) {
#ifdef DUOWALK_HAVE_OPENMP
  const int most = omp_get_max_threads();
  return tasks < 1 ? 1 : (tasks < most ? tasks : most);
#else
  (void)tasks;
  return 1;
#endif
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
