/*
 * Runs the C library's reentrant generator on a state buffer held by the stream itself.
 */
#include "base/random_stream.h"

#if defined(__linux__)
#include <sys/random.h>
#endif

#include <ctime>

#include <cstdint>

namespace duowalk {

unsigned fresh_seed() {
  unsigned seed = 0;
#if defined(__linux__)
  if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) return seed;
#endif
  return static_cast<unsigned>(std::time(nullptr));
}

void random_stream::seed(unsigned seed) {
  // initstate_r needs a null state pointer in data_ on entry, so each seeding clears it first.
  data_ = random_data{};
  initstate_r(seed, state_, sizeof state_, &data_);
  srandom_r(seed, &data_);
}

int random_stream::next() {
  std::int32_t r = 0;
  random_r(&data_, &r);
  return r;
}

}  // namespace duowalk
