// The uniform random source of one simulation: the numbers the C library's
// rand() gives after srand(seed), in the same order, from a state that the
// simulation holds, so that simulations in one process draw independently.
#pragma once

#include <cstdlib>

namespace duowalk {

// A seed drawn from the operating system's entropy, for a run given none:
// two runs started in the same second differ. The time where the system has
// no entropy to give.
unsigned fresh_seed();

class random_stream {
 public:
  explicit random_stream(unsigned seed = 1) { this->seed(seed); }
  // The state holds pointers into itself: a stream is never copied.
  random_stream(const random_stream&) = delete;
  random_stream& operator=(const random_stream&) = delete;

  // Starts the sequence of srand(seed) over.
  void seed(unsigned seed);
  // The next number, as rand() gives it: in [0, RAND_MAX].
  int next();
  // next() / 2147483647.0: in [0, 1] with both ends included.
  double uniform_0_1() { return static_cast<double>(next()) / 2147483647.0; }

 private:
  // 128 bytes of state give the generator srand and rand use: the additive
  // feedback generator of degree 31.
  char state_[128];
  random_data data_{};
};

}  // namespace duowalk
