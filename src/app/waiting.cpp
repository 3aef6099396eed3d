#include "app/waiting.h"

#include <cstdlib>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace duowalk {

void wait_passively([[maybe_unused]] char** argv) {
#if defined(__linux__) && defined(DUOWALK_HAVE_OPENMP)
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
  execv("/proc/self/exe", argv);
  unsetenv("OMP_WAIT_POLICY");  // not started again: the threads wait as before
#endif
}

}  // namespace duowalk
