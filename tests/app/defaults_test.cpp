// What a run takes when nothing is asked: threads that sleep while they wait
// for their team (the program starts itself again with OMP_WAIT_POLICY
// passive unless the user set how they wait), and a seed from the system's
// entropy, printed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/param_file.h"
#include "support/program.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// The environment of a running process, "NAME=value" entries joined by '\n';
// empty once it has ended.
std::string environment_of(pid_t pid) {
  std::string text;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/environ").c_str(), "r");
  if (f == nullptr) return text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += c == '\0' ? '\n' : static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(Defaults, TheWalksThreadsSleepWhileTheyWaitUnlessTheUserSaysOtherwise) {
  walk_params p = wide_walk(20);
  p.steps = 200000;  // seconds of walking, stopped once seen
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(p));
  struct kase {
    std::vector<std::pair<std::string, std::string>> set;
    std::string want;
  };
  for (const kase& k : {kase{{}, "OMP_WAIT_POLICY=PASSIVE"},
                        kase{{{"OMP_WAIT_POLICY", "active"}}, "OMP_WAIT_POLICY=active"},
                        kase{{{"GOMP_SPINCOUNT", "1000"}}, "GOMP_SPINCOUNT=1000"}}) {
    child_options o;
    o.args = {"--seed", "1", "--quiet"};
    o.unset = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT"};
    o.set = k.set;
    const pid_t pid = start_child(dir, o);
    std::string seen;
    for (int tries = 0; tries < 2000; ++tries) {  // the program started again shows it
      seen = environment_of(pid);
      if (seen.find(k.want + "\n") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    wait_child(pid);
    EXPECT_NE(seen.find(k.want + "\n"), std::string::npos) << seen;
    if (!k.set.empty()) {
      EXPECT_EQ(seen.find("OMP_WAIT_POLICY=PASSIVE"), std::string::npos);
    }
  }
}

// Two runs without --seed in the same second take different seeds, each
// printed; the printed seed repeats the run.
TEST(Defaults, ASeedFromTheSystemsEntropyIsPrintedAndRepeatsTheRun) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(wide_walk(4)));
  std::set<std::string> seeds;
  std::string last;
  for (int run = 0; run < 3; ++run) {
    const run_result r = run_in(dir, "--quiet --threads 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.err.find("duowalk: seed ");
    ASSERT_NE(at, std::string::npos) << r.err;
    last = r.err.substr(at + 14, r.err.find(' ', at + 14) - at - 14);
    seeds.insert(last);
  }
  EXPECT_EQ(seeds.size(), 3u);
  const file_set drawn = read_results(dir + "/Output");
  ASSERT_EQ(run_in(dir, "--quiet --threads 1 --seed " + last).status, 0);
  EXPECT_TRUE(read_results(dir + "/Output") == drawn);
}

// A process that may start no more threads (ulimit -u, counted for its user,
// which root is not subject to) goes on with the threads it has: the files
// are those of a run without the limit.
TEST(Defaults, ARunThatCannotStartThreadsGoesOnWithThoseItHas) {
  if (geteuid() != 0) GTEST_SKIP() << "the limit is set for another user, which needs root";
  const std::string dir = make_temp_dir();
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  write_file(dir + "/parse_file.txt", to_text(wide_walk(30)));
  ASSERT_EQ(run_in(dir, "--quiet --seed 3 --threads 8 --output free").status, 0);
  child_options o;
  o.command = {"prlimit",       "--nproc=2:2",   "setpriv",
               "--reuid=65534", "--regid=65534", "--clear-groups"};
  o.args = {"--quiet", "--seed", "3", "--threads", "8", "--output", "limited"};
  o.err = dir + "/stderr.txt";
  const child_end e = wait_child(start_child(dir, o));
  EXPECT_TRUE(e.exited && e.status == 0) << read_file(dir + "/stderr.txt");
  EXPECT_TRUE(read_results(dir + "/limited") == read_results(dir + "/free"));
}

}  // namespace
}  // namespace duowalk
