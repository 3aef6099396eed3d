#include "run/threads.h"

#include <gtest/gtest.h>

namespace duowalk {
namespace {

// Teams only grow within a run: the same threads serve every later loop,
// and none has more threads than were set.
TEST(Threads, TeamsGrowUpToTheCountSetAndNeverShrink) {
  set_thread_count(4);
  if (thread_count() != 4) GTEST_SKIP() << "built without OpenMP";
  EXPECT_EQ(threads_for(1), 1);  // one piece: no team at all
  EXPECT_EQ(threads_for(2), 2);
  EXPECT_EQ(threads_for(3), 3);
  EXPECT_EQ(threads_for(2), 3);   // a smaller loop keeps the team it had
  EXPECT_EQ(threads_for(1), 1);
  EXPECT_EQ(threads_for(40), 4);  // never more than set
  EXPECT_EQ(threads_for(2), 4);
  EXPECT_EQ(threads_for_nodes(100, nodes_per_thread - 1), 1);
  EXPECT_EQ(threads_for_nodes(100, 3 * nodes_per_thread), 4);
  set_thread_count(4);  // setting the count starts afresh
  EXPECT_EQ(threads_for_nodes(100, 2 * nodes_per_thread), 2);
  EXPECT_EQ(threads_for_nodes(1, 10 * nodes_per_thread), 1);  // one row: nothing to share
  set_thread_count(0);
}

// A loop worth sharing only while each thread has `least` rows takes at most
// size / least threads, and one thread once the shared team is larger.
TEST(Threads, SizedLoopsRunAloneWhereTheSharedTeamIsTooLarge) {
  set_thread_count(8);
  if (thread_count() != 8) GTEST_SKIP() << "built without OpenMP";
  EXPECT_EQ(threads_for_size(3, 1000, 32), 3);   // three pieces
  EXPECT_EQ(threads_for_size(25, 201, 32), 6);   // 201 rows: six threads of 32 or more
  EXPECT_EQ(threads_for_size(25, 63, 32), 1);    // not two threads' worth
  EXPECT_EQ(threads_for_size(3, 1000, 32), 6);   // the shared team, which only grows
  EXPECT_EQ(threads_for_size(25, 1000, 32), 8);  // never more than set
  EXPECT_EQ(threads_for_size(25, 201, 32), 1);   // the team is 8 now: too many for 201 rows
  EXPECT_EQ(threads_for_size(25, 256, 32), 8);   // 8 threads of 32 rows
  set_thread_count(0);
}

}  // namespace
}  // namespace duowalk
