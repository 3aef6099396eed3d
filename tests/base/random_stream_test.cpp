#include "base/random_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace duowalk {
namespace {

// The stream is the C library's own sequence: rand() after srand(seed).
TEST(RandomStream, GivesTheSequenceOfRandAfterSrand) {
  for (unsigned seed : {0u, 1u, 2u, 7u, 12345u, 4294967295u}) {
    random_stream s(seed);
    std::srand(seed);
    for (int k = 0; k < 2000; ++k)
      ASSERT_EQ(s.next(), std::rand()) << "seed " << seed << " draw " << k;
  }
}

TEST(RandomStream, StreamsDrawIndependentlyAndReseedStartsOver) {
  random_stream a(99), b(99), other(100);
  int first[5];
  for (int& v : first) v = a.next();
  for (int k = 0; k < 50; ++k) other.next();  // draws of one stream do not move another
  for (int v : first) EXPECT_EQ(b.next(), v);
  a.seed(99);
  for (int v : first) EXPECT_EQ(a.next(), v);
  random_stream c(99);
  EXPECT_EQ(c.uniform_0_1(), static_cast<double>(first[0]) / 2147483647.0);
}

}  // namespace
}  // namespace duowalk
