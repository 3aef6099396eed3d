// The program as a user runs it: a folder with parse_file.txt, the duowalk
// binary, its console, result files and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/param_file.h"
#include "support/program.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// Gives a run a folder of its own, with p written as parse_file.txt, and returns its path. Output/
// is not made here, so whatever a test finds there came from the program. Tests that compare runs
// call this once for each, so that one run's files can't replace the other's.
std::string folder_with(const walk_params& p) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(p));
  return dir;
}

TEST(Run, SmallHadamardWalkWritesConsoleAndAllResultFiles) {
  walk_params p;  // N = 2, 3 steps
  const std::string dir = folder_with(p);
  const run_result r = run_in(dir, "--seed 5");
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind with position 0 matches only at the very start, so nothing may be printed ahead of this
  // header.
  EXPECT_EQ(r.out.rfind(" M = 2 \n steps = 3 \n points = 2 \n", 0), 0u);
  // Three steps print four instants, because the starting state counts as step 0; the total
  // probability follows the last of them.
  const std::string loop = "step = 0 \n step = 1 \n step = 2 \n step = 3 \n \n 1.000000 \n";
  EXPECT_NE(r.out.find(loop), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("seed 5"), std::string::npos);
  for (const std::string& f : result_names()) EXPECT_TRUE(exists(dir + "/Output/" + f)) << f;
  // One line per lattice node: N = 2 gives 2 * 2 + 1 = 5 nodes a side, so 25 lines. mean_x has one
  // line per instant, 0 to 3, so 4.
  EXPECT_EQ(split_lines(read_file(dir + "/Output/Probability_Distribution")).size(), 25u);
  EXPECT_EQ(split_lines(read_file(dir + "/Output/mean_x")).size(), 4u);
}

TEST(Run, SameSeedRepeatsARandomRunExactly) {
  walk_params p;
  p.N = 3;
  p.steps = 6;
  p.different_line = 1;
  p.coin1 = 3;
  p.coin_imp_2 = 0.5;
  p.brokenlink_rate_1 = 0.3;
  p.brokenlink_rate_2 = 0.3;
  p.varying_2 = 1;
  for (double& r : p.range2_fixed) r = 0.4;
  p.range2_fixed[1] = 1.2;
  // a and b must agree byte for byte and also cover both spellings of the option, "--seed 1234"
  // and "--seed=1234"; c differs from them in the seed alone.
  const std::string a = folder_with(p), b = folder_with(p), c = folder_with(p);
  ASSERT_EQ(run_in(a, "--seed 1234").status, 0);
  ASSERT_EQ(run_in(b, "--seed=1234").status, 0);
  ASSERT_EQ(run_in(c, "--seed 1235").status, 0);
  bool any_differs = false;
  for (const std::string& f : result_names()) {
    EXPECT_EQ(read_file(a + "/Output/" + f), read_file(b + "/Output/" + f)) << f;
    // Collected over all the files, since a single file may well come out the same under two
    // seeds; one difference anywhere is enough.
    any_differs = any_differs || read_file(a + "/Output/" + f) != read_file(c + "/Output/" + f);
  }
  EXPECT_TRUE(any_differs) << "another seed should give another random walk";
}

TEST(Run, ResultFilesDoNotDependOnTheThreadCount) {
  walk_params p;
  p.N = 30;  // wide enough for the loops to run in parallel
  p.steps = 8;
  p.different_line = 1;
  p.coin2 = 3;
  p.brokenlink_rate_1 = 0.2;
  // Four amplitudes of size 0.5, real or imaginary, on two nodes: 4 * 0.25 = 1, so the state
  // starts with total probability 1.
  p.points = {{0, 0, 0, 0.5, 0}, {0, 0, 1, 0, 0.5}, {1, -1, 2, 0, 0.5}, {1, -1, 3, -0.5, 0}};
  p.targets = {{3, 3}, {-2, 4}};
  p.hitting = 3;
  p.discord = 1;
  const std::string one = folder_with(p), three = folder_with(p);
  const run_result r1 = run_in(one, "--seed 77 --threads 1");
  const run_result r3 = run_in(three, "--seed 77 --threads=3");
  ASSERT_EQ(r1.status, 0) << r1.err;
  ASSERT_EQ(r3.status, 0) << r3.err;
  // Standard output must match too, not just the files, so nothing printed there may depend on the
  // number of threads.
  EXPECT_EQ(r1.out, r3.out);
  for (const std::string& f : result_names())
    EXPECT_EQ(read_file(one + "/Output/" + f), read_file(three + "/Output/" + f)) << f;
}

TEST(Run, ZeroStepsAndSingleNodeLattice) {
  walk_params p;
  p.N = 0;
  p.steps = 0;
  // The amplitude 2i has squared size 4, yet the total and the node's probability are expected to
  // be 1: the program scales the initial state to unit probability.
  p.points = {{0, 0, 3, 0.0, 2.0}};
  p.targets = {};
  const std::string dir = folder_with(p);
  const run_result r = run_in(dir, "--seed 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("step = 0 \n \n 1.000000 \n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir + "/Output/Probability_Distribution"), "0.000000 0.000000 1.000000 \n");
  // Zero steps still leave instant 0, hence exactly one line.
  EXPECT_EQ(read_file(dir + "/Output/mean_dist"), "0.000000 0.000000 \n");
}

TEST(Run, NoInitialPointsGivesAnEmptyWalk) {
  walk_params p;
  p.points = {};
  const std::string dir = folder_with(p);
  const run_result r = run_in(dir, "--seed 1");
  ASSERT_EQ(r.status, 0) << r.err;
  // With no amplitude there is nothing to scale: the run succeeds with total 0, and the console
  // must not mention a normalizer.
  EXPECT_NE(r.out.find("\n 0.000000 \n"), std::string::npos);
  EXPECT_EQ(r.out.find("normalizer"), std::string::npos);
}

TEST(Run, BadInputIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string text;
    const char* record;
  };
  walk_params good;
  std::string text = to_text(good);
  std::vector<Case> cases;
  {
    walk_params p = good;
    // Coin indices run from 0 to 3, so 4 is the first value past the end.
    p.points[0].c = 4;
    cases.push_back({"coin index", to_text(p), "record 6"});
  }
  {
    walk_params p = good;
    p.N = -1;
    cases.push_back({"negative N", to_text(p), "record 1"});
  }
  // Where the cut falls depends on the text's length, so only the word "record" is expected,
  // without a number.
  cases.push_back({"truncated", text.substr(0, text.size() / 2), "record"});
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/parse_file.txt", c.text);
    const run_result r = run_in(dir, "--seed 3");
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find(c.record), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(exists(dir + "/Output")) << c.name;
  }
  const std::string empty = make_temp_dir();
  const run_result missing = run_in(empty, "");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("parse_file.txt"), std::string::npos) << missing.err;
}

TEST(Run, UnwritableOutputStopsBeforeTheWalk) {
  const std::string dir = folder_with(walk_params{});
  write_file(dir + "/Output", "a file where the folder should be");
  // The parameter file is good here, so the failure has status 1, not the 2 of refused input, and
  // no step may have been printed.
  const run_result r = run_in(dir, "--seed 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Output"), std::string::npos);
  EXPECT_EQ(r.out.find("step = 0"), std::string::npos);
}

TEST(Run, CommandLineOptions) {
  // This folder has no parameter file: --help and --version must work without one. For the bad
  // options below, status 2 alone could also mean the missing file, so the usage text is checked
  // as well.
  const std::string dir = make_temp_dir();
  const run_result help = run_in(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: duowalk"), std::string::npos);
  // The count is taken from result_names(), so a change to the set of result files must reach the
  // help text too.
  const std::string files = std::to_string(result_names().size()) + " result files";
  EXPECT_NE(help.out.find("writes the " + files + " into a folder (Output/).\n"), std::string::npos)
      << help.out;
  const run_result version = run_in(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("duowalk ", 0), 0u);
  for (const char* bad : {"--bogus", "--seed", "--seed -3", "--seed x1", "extra", "--threads 0",
                          "--threads", "--input", "--input=", "--output", "--output="}) {
    const run_result r = run_in(dir, bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("usage: duowalk"), std::string::npos) << bad;
  }
  EXPECT_FALSE(exists(dir + "/Output"));
}

// A run from a file elsewhere into a folder elsewhere, quiet, writes the
// files of a plain run, and says only the seed, the total and nothing else.
TEST(Run, InputOutputAndQuietOptions) {
  walk_params p;
  p.N = 3;
  p.steps = 5;
  p.coin1 = 3;
  const std::string plain = folder_with(p), elsewhere = make_temp_dir();
  // The blank in the name checks that a path with spaces survives; it is quoted for the shell
  // below.
  write_file(elsewhere + "/my walk.txt", to_text(p));
  ASSERT_EQ(run_in(plain, "--seed 9").status, 0);
  const run_result quiet = run_in(plain, "--seed 9 --quiet --input '" + elsewhere +
                                             "/my walk.txt' --output=" + elsewhere + "/res");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "\n 1.000000 \n");
  for (const std::string& f : result_names())
    EXPECT_EQ(read_file(elsewhere + "/res/" + f), read_file(plain + "/Output/" + f)) << f;
  // The folder still holds a valid parse_file.txt, so this also shows that a missing --input file
  // is an error and not a reason to fall back on the default.
  const run_result missing = run_in(plain, "--input nowhere.txt");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("nowhere.txt: cannot read the parameter file"), std::string::npos)
      << missing.err;
}

TEST(Run, TemplateIsAValidParameterFile) {
  const std::string dir = make_temp_dir();
  // The template goes into parse_file.txt unedited, so it has to be a complete set of records that
  // runs as it stands.
  ASSERT_EQ(
      std::system(("cd '" + dir + "' && '" DUOWALK_BINARY "' --template > parse_file.txt").c_str()),
      0);
  const run_result r = run_in(dir, "--seed 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir + "/Output/Quantum Discord"));
}

}  // namespace
}  // namespace duowalk
