/*
 * Runs glibc's reentrant random generator on state the object holds.
 */
#include "base/random_stream.h"

#include <cstdint>

namespace duowalk {

void random_stream::seed(unsigned seed) {
  // initstate_r needs a null state pointer on entry.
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
