#include "base/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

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
  EXPECT_EQ(threads_for(2), 3);  // a smaller loop keeps the team it had
  EXPECT_EQ(threads_for(1), 1);
  EXPECT_EQ(threads_for(40), 4);  // never more than set
  EXPECT_EQ(threads_for(2), 4);
  EXPECT_EQ(threads_for_nodes(100, 3 * nodes_per_thread), 4);
  set_thread_count(4);  // setting the count starts afresh
  EXPECT_EQ(threads_for_nodes(100, 2 * nodes_per_thread - 1), 1);  // no team yet to share
  EXPECT_EQ(threads_for_nodes(100, 2 * nodes_per_thread), 2);
  EXPECT_EQ(threads_for_nodes(1, 10 * nodes_per_thread), 1);  // one row: nothing to share
  set_thread_count(0);
}

// A loop too small to ask for a team of its own shares the team started
// already while each of its threads gets enough nodes and a row, else it
// runs on one thread.
TEST(Threads, SmallNodeLoopsShareTheStartedTeamOrRunAlone) {
  set_thread_count(4);
  if (thread_count() != 4) GTEST_SKIP() << "built without OpenMP";
  EXPECT_EQ(threads_for_nodes(100, 3 * least_nodes_per_thread), 1);  // no team started
  EXPECT_EQ(threads_for_nodes(100, 3 * nodes_per_thread), 3);
  EXPECT_EQ(threads_for_nodes(100, 3 * least_nodes_per_thread), 3);
  EXPECT_EQ(threads_for_nodes(100, 3 * least_nodes_per_thread - 1), 1);
  EXPECT_EQ(threads_for_nodes(2, 3 * least_nodes_per_thread), 1);  // fewer rows than threads
  set_thread_count(0);
}

// Runs by speed cover the rows once, in order, each as long as its thread's
// speed in the pass before asks (to a row), within 4 times the mean speed
// either way, less what its other work would take; without usable timings,
// or where a run would be too short, the runs are equal.
TEST(Threads, RunsGoAsTheThreadsSpeeds) {
  struct runs_case {
    const char* name;
    std::vector<double> seconds_per_row;
    int n1, runs, least;
    std::vector<double> shares;  // the expected length of each run in rows
    std::vector<double> extra_seconds = {};
  };
  const std::vector<runs_case> cases = {
      {"no timings", {}, 601, 4, 18, {150.25, 150.25, 150.25, 150.25}},
      {"equal speeds", {2e-5, 2e-5, 2e-5, 2e-5}, 601, 4, 18, {150.25, 150.25, 150.25, 150.25}},
      {"one thread twice as fast", {1e-5, 2e-5, 2e-5}, 600, 3, 18, {300, 150, 150}},
      {"speeds 5 : 7 : 3 : 4",
       {1.0 / 5, 1.0 / 7, 1.0 / 3, 1.0 / 4},
       601,
       4,
       18,
       {601 * 5 / 19.0, 601 * 7 / 19.0, 601 * 3 / 19.0, 601 * 4 / 19.0}},
      // Speeds 1000 and seven of 1 (mean 125.875): 1000 comes down to 4 x
      // 125.875 = 503.5 and each 1 up to 125.875 / 4 = 31.46875.
      {"one thread far faster",
       {0.001, 1, 1, 1, 1, 1, 1, 1},
       1601,
       8,
       18,
       {1601 * 503.5 / 723.78125, 1601 * 31.46875 / 723.78125, 1601 * 31.46875 / 723.78125,
        1601 * 31.46875 / 723.78125, 1601 * 31.46875 / 723.78125, 1601 * 31.46875 / 723.78125,
        1601 * 31.46875 / 723.78125, 1601 * 31.46875 / 723.78125}},
      {"a run would be too short", {1e-5, 3e-5, 3e-5}, 60, 3, 18, {20, 20, 20}},
      {"a missing timing", {1e-5, 0, 2e-5}, 600, 3, 18, {200, 200, 200}},
      {"timings of another team", {1e-5, 2e-5}, 600, 3, 18, {200, 200, 200}},
      {"one run", {}, 41, 1, 18, {41}},
      // Equal speeds, 10 000 rows a second; thread 0 had 100 rows' worth of
      // other work: all end at (600 + 100) / 40 000 s.
      {"a thread with other work",
       {1e-4, 1e-4, 1e-4, 1e-4},
       600,
       4,
       18,
       {75, 175, 175, 175},
       {0.01, 0, 0, 0}},
      {"other work of another team",
       {1e-4, 1e-4, 1e-4, 1e-4},
       600,
       4,
       18,
       {150, 150, 150, 150},
       {0.01, 0}},
  };
  for (const runs_case& c : cases) {
    const std::vector<int> first =
        runs_by_speed(c.seconds_per_row, c.n1, c.runs, c.least, c.extra_seconds);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(c.runs) + 1) << c.name;
    EXPECT_EQ(first.front(), 0) << c.name;
    EXPECT_EQ(first.back(), c.n1) << c.name;
    double before = 0;
    for (int b = 0; b < c.runs; ++b) {
      EXPECT_GE(first[b + 1] - first[b], std::min(c.least, c.n1)) << c.name;
      before += c.shares[b];
      EXPECT_NEAR(first[b + 1], before, 1.0) << c.name << ", run " << b;
    }
  }
}

#if defined(__linux__) && defined(DUOWALK_HAVE_OPENMP)
// A growing team is spread over the processors and then let go: every
// thread of it may again run wherever the process may.
TEST(Threads, AGrownTeamKeepsTheProcessorsOfTheProcess) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  if (std::getenv("OMP_PROC_BIND") != nullptr || std::getenv("OMP_PLACES") != nullptr)
    GTEST_SKIP() << "thread placement set through the environment";
  for (int threads : {3, 6}) {
    set_thread_count(threads);
    const int team = threads_for(threads);
    int unlike = 0;
#pragma omp parallel num_threads(team) reduction(+ : unlike)
    {
      cpu_set_t mine;
      if (pthread_getaffinity_np(pthread_self(), sizeof mine, &mine) != 0 ||
          !CPU_EQUAL(&mine, &process))
        unlike = 1;
    }
    EXPECT_EQ(unlike, 0) << threads << " threads";
  }
  set_thread_count(0);
}
#endif

#if defined(__linux__)
// The default team takes the processors the process may use, less those
// other work keeps busy: on two of them, at most two threads, at least one.
TEST(Threads, TheDefaultTeamTakesTheFreeProcessorsOfTheProcess) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &process)) cpus.push_back(c);
  if (cpus.size() < 2) GTEST_SKIP() << "one processor";
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(cpus[0], &two);
  CPU_SET(cpus[1], &two);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int on_two = hardware_threads(), default_on_two = default_threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof process, &process), 0);
  EXPECT_EQ(on_two, 2);
  EXPECT_GE(default_on_two, 1);
  EXPECT_LE(default_on_two, 2);
  EXPECT_EQ(hardware_threads(), static_cast<int>(cpus.size()));
  EXPECT_LE(default_threads(), hardware_threads());
  EXPECT_GE(others_running(), 0);
}
#endif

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
