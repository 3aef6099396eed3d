#include "io/result_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "walk/creation.h"
#include "walk/results.h"
#include "base/threads.h"
#include "support/param_file.h"
#include "support/result_folders.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "support/output_folder.h"

namespace duowalk {
using testing::plots;
namespace {

using duowalk::testing::make_temp_dir;
using duowalk::testing::read_file;

// Runs the test body inside a fresh folder and returns to the old one after.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    dir_ = make_temp_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }
  std::string old_, dir_;
};

void small_context(simulation& ctx) {
  ctx.lat.N = 1;
  ctx.lat.Edges = 4;
  ctx.instants = 2;
  initialize_global_variables(ctx);
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    ctx.dist.P[n] = n / 100.0;
    ctx.dist.P_av[n] = n / 50.0;  // summed over 2 instants
  }
  ctx.series.S_c = {0.25, 0.5};
  ctx.series.quantum_discord = {-1.5, 2.0};
  ctx.series.av_hitting_time = {0.0, 3.125};
}

TEST_F(InTempDir, WritesEveryResultFileWithItsFormat) {
  simulation ctx;
  small_context(ctx);
  ASSERT_EQ(prepare_output_dir(), "");
  ASSERT_TRUE(plots(ctx));

  const std::string avg = read_file("Output/Average_Probability_Distribution");
  std::string expect;
  const char* pos[3] = {"-1.000000", "0.000000", "1.000000"};
  for (int n = 0; n < 9; ++n) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %s %f \n", pos[n / 3], pos[n % 3], n / 100.0);
    expect += line;
  }
  EXPECT_EQ(avg, expect);  // the time average is the sum divided by the instants
  EXPECT_EQ(read_file("Output/Probability_Distribution"), expect);

  EXPECT_EQ(read_file("Output/Von_Newman_entropy of coin state"),
            "0.000000 0.250000 \n1.000000 0.500000 \n");
  EXPECT_EQ(read_file("Output/Quantum Discord"), "0.000000 -1.500000 \n1.000000 2.000000 \n");
  EXPECT_EQ(read_file("Output/Average hitting time "), "0.000000 0.000000 \n1.000000 3.125000 \n");
  // series whose switch was off are files of zeros
  EXPECT_EQ(read_file("Output/E_f"), "0.000000 0.000000 \n1.000000 0.000000 \n");

  // Output/ holds every result file and nothing else.
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator("Output")) {
    EXPECT_TRUE(e.is_regular_file()) << e.path();
    written.push_back(e.path().filename().string());
  }
  std::vector<std::string> expected = duowalk::testing::result_names();
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
}

// The files a run has always written keep their names, byte for byte (odd
// spellings and the trailing blank included), and their order; a series
// added later adds its file among them.
TEST(ResultNames, TheFilesOfEarlierRunsKeepTheirNamesAndOrder) {
  const char* const kept[] = {"Average_Probability_Distribution",
                              "Probability_Distribution",
                              "Von_Newman_entropy of coin state",
                              "Shannon_entropy of coin state",
                              "mean_x",
                              "mean_y",
                              "xy_cov",
                              "mean_dist",
                              "S_x",
                              "S_y",
                              "H_x",
                              "H_y",
                              "E_f",
                              "I_xy",
                              "Iv_xy",
                              "H_xy",
                              "one Shot probability to hit",
                              "Average hitting time ",
                              "First time to hit",
                              "Concurrence hitting time",
                              "entropy of truncated measurements for particle 2 given particle 1",
                              "Quantum Discord"};
  const std::vector<std::string>& names = duowalk::testing::result_names();
  std::size_t at = 0;
  for (const char* k : kept) {
    while (at < names.size() && names[at] != k) ++at;
    EXPECT_LT(at, names.size()) << "\"" << k << "\" missing or out of order";
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "two files of one name";
}

// The node file as the plain definition gives it: one fprintf per line.
std::string literal_node_file(const simulation& ctx, const std::vector<double>& values, int lines) {
  const char* path = "Output/literal_reference";
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) return "cannot open the reference file";
  int pos[2];
  for (int n = 0; n < lines; ++n) {
    bijinv(ctx.lat, pos, n);
    std::fprintf(f, "%lf %lf %lf \n", static_cast<double>(pos[0]), static_cast<double>(pos[1]),
                 values[n]);
  }
  std::fclose(f);
  return read_file(path);
}

void sized_lattice(simulation& ctx, int N) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = 2;
  initialize_global_variables(ctx);
}

bool has_line_longer_than(const std::string& text, std::size_t len) {
  for (const std::string& line : duowalk::testing::split_lines(text))
    if (line.size() > len) return true;
  return false;
}

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// Probabilities whose text is easy to get wrong: signed zeros, values that
// round at the sixth decimal, subnormals, ones too long for a line buffer,
// infinities and NaNs of both signs.
const std::vector<double> tricky_values = {0.0,       -0.0,
                                           1e-300,    -1e-300,
                                           4.9e-324,  5e-7,
                                           0.0000005, 0.0000015,
                                           2.5e-6,    0.4999995,
                                           0.9999995, 0.1234565,
                                           1e-7,      0.5,
                                           1.0,       -0.25,
                                           -1.0,      123.456,
                                           1e120,     -1e120,
                                           DBL_MAX,   inf,
                                           -inf,      nan_,
                                           -nan_,     0.3333333333333333,
                                           1.0 / 7,   1e15 + 0.5};

TEST_F(InTempDir, EveryKindOfProbabilityIsWrittenAsOneFprintfPerLine) {
  simulation ctx;
  sized_lattice(ctx, 3);  // 49 nodes: positions -3..3, corners and the origin
  std::vector<double> values(static_cast<std::size_t>(ctx.lat.Nodes));
  for (int n = 0; n < ctx.lat.Nodes; ++n) values[n] = tricky_values[n % tricky_values.size()];
  // the zeros also at the extreme positions -N and N and at the origin
  values[biject(ctx.lat, -3, -3)] = 0.0;
  values[biject(ctx.lat, 3, 3)] = -0.0;
  values[biject(ctx.lat, 0, 0)] = 0.0;
  values[biject(ctx.lat, 3, -3)] = 1e120;
  ASSERT_EQ(prepare_output_dir(), "");
  ASSERT_TRUE(plot3D("Output", ctx.lat, "Probability_Distribution", values, ctx.lat.Nodes));
  const std::string expect = literal_node_file(ctx, values, ctx.lat.Nodes);
  ASSERT_TRUE(has_line_longer_than(expect, 128));  // the long-value path is exercised
  EXPECT_EQ(read_file("Output/Probability_Distribution"), expect);
}

// N = 256 is 263169 lines: more than two rounds of the blocks formatted
// together, so the order in which blocks and rounds reach the file matters.
TEST_F(InTempDir, LargeLatticeOnAnyThreadCountIsWrittenAsOneFprintfPerLine) {
  simulation ctx;
  sized_lattice(ctx, 256);
  std::vector<double> values(static_cast<std::size_t>(ctx.lat.Nodes), 0.0);
  std::srand(11);
  for (int i = -80; i <= 80; ++i)  // a light-cone-like middle region, one parity
    for (int j = -80; j <= 80; ++j)
      if ((i + j) % 2 == 0) values[biject(ctx.lat, i, j)] = std::rand() / (RAND_MAX + 1.0) * 1e-3;
  // odd values around block boundaries and at both ends of the file
  for (int k = 0; k < ctx.lat.Nodes; k += 4096) {
    values[k] = tricky_values[(k / 4096) % tricky_values.size()];
    if (k > 0) values[k - 1] = (k / 4096) % 3 == 0 ? 1e120 : -0.0;
  }
  values[ctx.lat.Nodes - 1] = 1e120;
  ASSERT_EQ(prepare_output_dir(), "");
  const std::string expect = literal_node_file(ctx, values, ctx.lat.Nodes);
  for (int threads : {1, 3, 4}) {
    set_thread_count(threads);
    start_threads(1000, 1L << 24);  // the team a large walk would have started
    ASSERT_EQ(started_team(), thread_count());
    ASSERT_TRUE(plot3D("Output", ctx.lat, "Probability_Distribution", values, ctx.lat.Nodes));
    EXPECT_TRUE(read_file("Output/Probability_Distribution") == expect) << threads << " threads";
  }
  set_thread_count(0);
  // fewer lines than nodes: the file stops at the count asked for
  ASSERT_TRUE(plot3D("Output", ctx.lat, "Probability_Distribution", values, 4096 * 32 + 1));
  EXPECT_TRUE(read_file("Output/Probability_Distribution") ==
              literal_node_file(ctx, values, 4096 * 32 + 1));
}

// Each walker's distribution at every instant ("t i value" lines) and the
// snapshots go through the same blocks and rounds as the node files, each
// folder's files side by side: on N = 10 a block of lines starts inside an
// instant, and 7000 instants make three rounds.
TEST_F(InTempDir, MarginalFilesAndSnapshotsAreWrittenAsOneFprintfPerLine) {
  simulation ctx;
  testing::marginal_context(ctx, 10, 7000, {0, 3});
  const int n1 = ctx.lat.Nodes1D;
  std::srand(17);
  for (std::size_t k = 0; k < ctx.series.P_x.size(); ++k) {
    ctx.series.P_x[k] = (k / n1 + k) % 2 == 0 ? std::rand() / (RAND_MAX + 1.0) : 0.0;
    ctx.series.P_y[k] = tricky_values[k % tricky_values.size()];
  }
  for (std::size_t k = 0; k < ctx.series.snapshots.size(); ++k)
    ctx.series.snapshots[k] = k % 5 == 0 ? 1e120 : k / 1000.0;
  for (int t = 0; t < ctx.instants; ++t) ctx.series.coincidence[t] = t / 7000.0;
  const auto literal = [&](const std::vector<double>& v) {
    std::string text;
    char line[400];
    for (int t = 0; t < ctx.instants; ++t)
      for (int q = 0; q < n1; ++q) {
        std::snprintf(line, sizeof line, "%lf %lf %lf \n", double(t), double(q - ctx.lat.N),
                      v[static_cast<std::size_t>(t) * n1 + q]);
        text += line;
      }
    return text;
  };
  const std::string x = literal(ctx.series.P_x), y = literal(ctx.series.P_y);
  ASSERT_TRUE(has_line_longer_than(y, 128));
  ASSERT_EQ(prepare_output_dir(), "");
  ASSERT_EQ(prepare_output_dir("Output/snapshots"), "");
  const std::vector<double> first(ctx.series.snapshots.begin(),
                                  ctx.series.snapshots.begin() + ctx.lat.Nodes);
  const std::vector<double> second(ctx.series.snapshots.begin() + ctx.lat.Nodes,
                                   ctx.series.snapshots.end());
  const std::string snap0 = literal_node_file(ctx, first, ctx.lat.Nodes);
  const std::string snap3 = literal_node_file(ctx, second, ctx.lat.Nodes);
  for (int threads : {1, 3}) {
    set_thread_count(threads);
    start_threads(1000, 1L << 24);
    result_set r = results_of(ctx);
    r.marginals = true;
    result_folders out;
    ASSERT_EQ(out.add("Output", r, {}, "Output/snapshots"), write_outcome::written);
    ASSERT_EQ(out.put_in_place(), write_outcome::written);
    EXPECT_TRUE(read_file("Output/Marginal_x") == x) << threads << " threads";
    EXPECT_TRUE(read_file("Output/Marginal_y") == y) << threads << " threads";
    EXPECT_TRUE(read_file("Output/snapshots/Probability_Distribution_0") == snap0);
    EXPECT_TRUE(read_file("Output/snapshots/Probability_Distribution_3") == snap3);
    EXPECT_EQ(duowalk::testing::split_lines(read_file("Output/Coincidence_probability"))[6999],
              "6999.000000 0.999857 ");
  }
  set_thread_count(0);
}

// A rerun into the same folder writes over the files of the earlier run,
// longer and shorter ones, and leaves each holding exactly its new text.
TEST_F(InTempDir, RerunLeavesNothingOfTheEarlierFiles) {
  simulation ctx;
  small_context(ctx);
  ASSERT_EQ(prepare_output_dir(), "");
  ASSERT_TRUE(plots(ctx));
  const std::vector<std::string>& titles = duowalk::testing::result_names();
  std::vector<std::string> fresh;
  for (const std::string& t : titles) fresh.push_back(read_file("Output/" + t));

  simulation again;
  small_context(again);
  for (std::size_t k = 0; k < titles.size(); ++k)
    duowalk::testing::write_file("Output/" + titles[k],
                                 k % 2 == 0 ? std::string(100000, 'x') : std::string("z"));
  ASSERT_TRUE(plots(again));
  for (std::size_t k = 0; k < titles.size(); ++k)
    EXPECT_TRUE(read_file("Output/" + titles[k]) == fresh[k]) << titles[k];
}

// Both node files of a large lattice, written side by side, on any thread count.
TEST_F(InTempDir, BothNodeFilesOfALargeLatticeAreWrittenAsOneFprintfPerLine) {
  simulation ctx;
  sized_lattice(ctx, 200);  // 160801 lines: many rounds of blocks per file
  std::srand(5);
  for (int n = 0; n < ctx.lat.Nodes; n += 3) {
    ctx.dist.P[n] = std::rand() / (RAND_MAX + 1.0) * 1e-2;
    ctx.dist.P_av[n] = 2 * (ctx.instants) * (std::rand() / (RAND_MAX + 1.0));
  }
  ctx.dist.P[7] = 1e120;
  ASSERT_EQ(prepare_output_dir(), "");
  for (int threads : {1, 3}) {
    set_thread_count(threads);
    start_threads(1000, 1L << 24);
    ASSERT_EQ(started_team(), thread_count());
    simulation c;
    sized_lattice(c, 200);
    c.dist.P = ctx.dist.P;
    c.dist.P_av = ctx.dist.P_av;
    ASSERT_TRUE(plots(c));
    // plots divides the sum by the instants and fills x and y itself
    EXPECT_TRUE(read_file("Output/Average_Probability_Distribution") ==
                literal_node_file(c, {c.dist.P_av.begin(), c.dist.P_av.end()}, c.lat.Nodes))
        << threads << " threads";
    EXPECT_TRUE(read_file("Output/Probability_Distribution") ==
                literal_node_file(c, {c.dist.P.begin(), c.dist.P.end()}, c.lat.Nodes))
        << threads << " threads";
  }
  set_thread_count(0);
}

// Files whose temporaries cannot be made (something is in their place):
// each is reported, the console line of old for a node file, and no result
// file is replaced, the others neither.
TEST_F(InTempDir, FilesThatCannotBeMadeLeaveEveryEarlierFileAsItWas) {
  struct kase {
    const char* name;
    std::vector<std::string> blocked;
    bool node_file;
  };
  const kase cases[] = {{"two series files", {"mean_x", "E_f"}, false},
                        {"a node file", {"Probability_Distribution"}, true}};
  for (const kase& c : cases) {
    simulation ctx;
    small_context(ctx);
    ASSERT_EQ(prepare_output_dir(), "");
    ASSERT_TRUE(plots(ctx));
    const std::vector<std::string>& titles = duowalk::testing::result_names();
    std::vector<std::string> earlier;
    for (const std::string& t : titles) earlier.push_back(read_file("Output/" + t));
    for (const std::string& b : c.blocked)
      ASSERT_EQ(mkdir(("Output/." + b + temporary_suffix()).c_str(), 0755), 0);

    simulation other;
    small_context(other);
    other.dist.P[0] = 0.75;
    other.series.S_c = {0.125, 0.0};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = plots(other);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << c.name;
    for (const std::string& b : c.blocked)
      EXPECT_NE(err.find("duowalk: error: cannot create Output/" + b + ": File exists\n"),
                std::string::npos)
          << c.name << ": " << err;
    EXPECT_EQ(out, c.node_file ? "\n não abriu ficheiro nenhum \n" : "") << c.name;
    for (std::size_t k = 0; k < titles.size(); ++k)
      EXPECT_TRUE(read_file("Output/" + titles[k]) == earlier[k]) << c.name << ": " << titles[k];
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator("Output")) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, titles.size() + c.blocked.size()) << c.name << ": a temporary was left";
    std::filesystem::remove_all("Output");
  }
}

TEST_F(InTempDir, MissingFolderIsReportedNotSilentlySkipped) {
  simulation ctx;
  small_context(ctx);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool ok = plots(ctx);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("\n não abriu ficheiro nenhum \n"), std::string::npos);
  EXPECT_NE(err.find("Output/mean_x"), std::string::npos);
}

TEST_F(InTempDir, OutputFolderIsCreatedAndAFileInItsPlaceIsRefused) {
  EXPECT_EQ(prepare_output_dir(), "");
  struct stat st {};
  ASSERT_EQ(stat("Output", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(rmdir("Output"), 0);
  duowalk::testing::write_file("Output", "not a folder");
  EXPECT_NE(prepare_output_dir(), "");
}

// The check that the folder can be written makes a file of its own name: a
// link, a FIFO or a file of the name an earlier version used is left as it
// is (the link's target keeps its bytes, the FIFO does not hold the check
// up), and a leftover of an earlier process of this one's number is no fault.
TEST_F(InTempDir, TheWriteCheckTouchesNothingThatIsThere) {
  ASSERT_EQ(mkdir("Output", 0777), 0);
  duowalk::testing::write_file("precious", "not a result file\n");
  ASSERT_EQ(symlink("../precious", "Output/.duowalk-write-check"), 0);
  ASSERT_EQ(mkdir("Output/ensemble", 0777), 0);
  ASSERT_EQ(mkfifo("Output/ensemble/.duowalk-write-check", 0644), 0);
  ASSERT_EQ(mkdir("Output/realisation-0", 0777), 0);
  const std::string own = "Output/realisation-0/.duowalk-write-check-" + process_tag();
  duowalk::testing::write_file(own, "left");
  for (const char* folder : {"Output", "Output/ensemble", "Output/realisation-0"})
    EXPECT_EQ(prepare_output_dir(folder), "") << folder;
  EXPECT_EQ(read_file("precious"), "not a result file\n");
  struct stat st {};
  ASSERT_EQ(lstat("Output/.duowalk-write-check", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat("Output/ensemble/.duowalk-write-check", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(lstat(own.c_str(), &st), 0);
}

}  // namespace
}  // namespace duowalk
