// The parameter-file template: a file the reader accepts, laid out as the
// grammar says, holding the small Hadamard walk of the worked example.
#include "io/template.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/input_error.h"
#include "io/parser.h"
#include "model/records.h"
#include "support/walk_from_text.h"
#include "support/param_file.h"
#include "model/lattice.h"
#include "model/state.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// Captures what print_template writes to a FILE* by giving it an unnamed temporary file, which the
// system deletes on fclose. The rewind between writing and reading is required: without it the
// read would start at the end of the text.
std::string template_text() {
  std::FILE* f = std::tmpfile();
  print_template(f);
  std::string text;
  std::rewind(f);
  // c is an int so that EOF stays distinct from every byte value; it is narrowed to char only once
  // it is known to be a byte.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// Reads text as a parameter file into ctx; returns the echo, or the fault.
std::string read_into(simulation& ctx, const std::string& text, std::string* err) {
  const std::string dir = make_temp_dir();
  const std::string path = dir + "/parse_file.txt";
  write_file(path, text);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::string fault;
  // An input_error is caught here so that both captures are still ended below and the temporary
  // file is removed.
  try {
    parser(ctx, path);
  } catch (const input_error& e) {
    // The message goes in front of the captured stderr, so an empty *err means that the parser
    // neither threw an input_error nor printed a complaint.
    fault = e.what();
  }
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  *err = fault + ::testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
  // rmdir takes only an empty folder, so the file has to be removed first.
  rmdir(dir.c_str());
  return out;
}

TEST(Template, IsLaidOutAsRecordAndOneWordSeparatorLines) {
  const std::string text = template_text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = split_lines(text);
  ASSERT_EQ(lines.size(), 2u * last_record);  // every record, the optional last one too
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    ASSERT_FALSE(l.empty()) << i;
    EXPECT_EQ(l.find('\t'), std::string::npos) << i;
    EXPECT_NE(l[0], ' ') << i;
    if (i % 2 == 1) {
      EXPECT_EQ(l.find(' '), std::string::npos) << "separator " << i << ": " << l;
    } else {
      EXPECT_NE(l.back(), ' ') << i;  // the line feed follows the last number
      EXPECT_EQ(l.find("  "), std::string::npos) << i;
    }
  }
}

TEST(Template, ReadsAsTheWorkedExample) {
  simulation ctx;
  std::string err;
  const std::string out = read_into(ctx, template_text(), &err);
  ASSERT_EQ(err, "");
  // Same values as the worked example, so the same echo as its file, and the
  // template's collision phase, which the worked example's file leaves out.
  simulation worked;
  std::string worked_err;
  const std::string worked_out = read_into(
      worked, read_file(DUOWALK_SOURCE_DIR "/examples/worked/parse_file.txt"), &worked_err);
  ASSERT_EQ(worked_err, "");
  EXPECT_EQ(out, worked_out + "collision_phase = 0.000000 \n");

  EXPECT_EQ(ctx.lat.N, 2);
  EXPECT_EQ(ctx.instants, 4);
  const double h = 1.0 / std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(amplitude(ctx.s1, biject(ctx.lat, 0, 0), 1).re, h);
  EXPECT_DOUBLE_EQ(amplitude(ctx.s1, biject(ctx.lat, 0, 0), 2).im, h);
  EXPECT_DOUBLE_EQ(prob_test(ctx.s1), 1.0);
  EXPECT_EQ(ctx.desc.different_line, line_mode::shared);
  EXPECT_EQ(code_of(ctx.desc.walker1.coin), 0);
  EXPECT_EQ(code_of(ctx.desc.walker2.coin), 0);
  EXPECT_EQ(ctx.desc.walker1.impurity_rate, 0.0);
  EXPECT_EQ(ctx.desc.walker1.link_rate, 0.0);
  EXPECT_EQ(ctx.desc.walker1.walls + ctx.desc.walker2.walls, 0);
  ASSERT_EQ(ctx.desc.targets.size(), 1u);
  EXPECT_EQ(ctx.desc.targets[0].i, 1);
  EXPECT_EQ(ctx.desc.targets[0].j, -1);
  EXPECT_EQ(ctx.desc.hitting, hitting_mode::first_passage);
  EXPECT_EQ(ctx.desc.S_x + ctx.desc.S_y + ctx.desc.Iv_xy + ctx.desc.E_f, 4);
  EXPECT_EQ(ctx.desc.discord, 0);
  EXPECT_EQ(ctx.desc.display, 0);
}

TEST(Template, TurningOnThePerStepCoinsUsesTheFullAngleRanges) {
  std::vector<std::string> lines = split_lines(template_text());
  // Records 14 and 35: the per-step coin flags of walker 1 and walker 2.
  for (std::size_t i : {std::size_t{26}, std::size_t{68}}) {
    ASSERT_EQ(lines[i].substr(lines[i].size() - 2), " 0") << lines[i];
    lines[i].back() = '1';
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  simulation ctx;
  std::string err;
  const std::string out = read_into(ctx, text, &err);
  ASSERT_EQ(err, "");
  const double q = 3.141592653589793 / 2;
  for (const auto* range : {&ctx.coins.range1_fixed, &ctx.coins.range2_fixed}) {
    ASSERT_EQ(range->size(), 1u);
    const angle_bounds& r = (*range)[0];
    for (int m = 0; m < 6; m += 2) {
      EXPECT_EQ(r[m], 0.0) << m;
      EXPECT_NEAR(r[m + 1], q, 1e-15) << m;
    }
  }
  EXPECT_NE(out.find("What's up 2?\npos_coin[0] = 5\nrange2_fixed[0][0] = 0.000000 \n"
                     "range2_fixed[0][1] = 1.570796 \n"),
            std::string::npos);
}

}  // namespace
}  // namespace duowalk
