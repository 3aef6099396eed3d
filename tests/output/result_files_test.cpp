/*
 * Checks the result files byte for byte, and how the output folder is made or refused. Each test
 * works in its own temporary folder, because the paths written are relative to the current one. A
 * small context with known numbers goes through prepare_output_dir and then plots, and the files
 * are read back; one test leaves out the folder to see the failure reported.
 */
#include "output/result_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "run/creation.h"
#include "support/param_file.h"

namespace duowalk {
namespace {

using duowalk::testing::make_temp_dir;
using duowalk::testing::read_file;

// Runs the test body inside a fresh folder and returns to the old one after.
class InTempDir : public ::testing::Test {
 protected:
  // The current folder belongs to the whole process, so the old one is saved before the change;
  // without the way back, later tests would start in this test's folder.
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

// Half-width 1 gives 3 x 3 = 9 nodes. P_av holds twice P, so dividing it by the 2 instants must
// give P again, and one expected text serves both distribution files.
void small_context(context& ctx) {
  ctx.N = 1;
  ctx.Edges = 4;
  ctx.steps = 2;
  initialize_global_variables(ctx);
  for (int n = 0; n < ctx.Nodes; ++n) {
    ctx.P[n] = n / 100.0;
    ctx.P_av[n] = n / 50.0;  // summed over 2 instants
  }
  ctx.S_c = {0.25, 0.5};
  ctx.quantum_discord = {-1.5, 2.0};
  ctx.av_hitting_time = {0.0, 3.125};
}

TEST_F(InTempDir, WritesAllTwentyTwoFilesWithTheirFormats) {
  context ctx;
  small_context(ctx);
  ASSERT_EQ(prepare_output_dir(), "");
  ASSERT_TRUE(plots(ctx));

  const std::string avg = read_file("Output/Average_Probability_Distribution");
  std::string expect;
  const char* pos[3] = {"-1.000000", "0.000000", "1.000000"};
  for (int n = 0; n < 9; ++n) {
    char line[128];
    // Nodes run row by row: n = 5 has row 5 / 3 = 1 and column 5 % 3 = 2, which gives "0.000000
    // 1.000000 0.050000 " and a newline.
    std::snprintf(line, sizeof line, "%s %s %f \n", pos[n / 3], pos[n % 3], n / 100.0);
    expect += line;
  }
  EXPECT_EQ(avg, expect);  // the time average is the sum divided by the instants
  EXPECT_EQ(read_file("Output/Probability_Distribution"), expect);

  EXPECT_EQ(read_file("Output/Von_Newman_entropy of coin state"),
            "0.000000 0.250000 \n1.000000 0.500000 \n");
  EXPECT_EQ(read_file("Output/Quantum Discord"), "0.000000 -1.500000 \n1.000000 2.000000 \n");
  // The space at the end belongs to the file name.
  EXPECT_EQ(read_file("Output/Average hitting time "), "0.000000 0.000000 \n1.000000 3.125000 \n");
  // series whose switch was off are files of zeros
  EXPECT_EQ(read_file("Output/E_f"), "0.000000 0.000000 \n1.000000 0.000000 \n");

  const std::vector<result_series> series = series_files(ctx);
  // These 20 series and the two distributions make the 22 files.
  ASSERT_EQ(series.size(), 20u);
  for (const result_series& s : series) {
    struct stat st {};
    EXPECT_EQ(stat((std::string("Output/") + s.title).c_str(), &st), 0) << s.title;
  }
}

TEST_F(InTempDir, MissingFolderIsReportedNotSilentlySkipped) {
  context ctx;
  small_context(ctx);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // prepare_output_dir is left out on purpose, so no file can be opened.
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
  // rmdir succeeds on an empty folder only, so this also shows that nothing was left inside.
  ASSERT_EQ(rmdir("Output"), 0);
  duowalk::testing::write_file("Output", "not a folder");
  EXPECT_NE(prepare_output_dir(), "");
}

}  // namespace
}  // namespace duowalk
