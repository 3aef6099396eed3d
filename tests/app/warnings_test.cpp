// A warning of the reader is one line on standard error and nothing else:
// the run with the warning's cause writes the same result files, and the same
// console output but for the echo of the value itself, as the run with a
// value that does the same without a warning.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "duowalk/duowalk.h"
#include "support/param_file.h"
#include "support/program.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// A random walk on two lines, with walls and a position-range coin on each,
// that warns of nothing.
walk_params random_walk() {
  walk_params p;
  p.N = 4;
  p.steps = 7;
  p.different_line = 1;
  p.coin1 = 3;
  p.coin2 = 0;
  p.brokenlink_rate_1 = 0.3;
  p.brokenlink_rate_2 = 0.2;
  p.coin_imp_1 = 0.25;
  p.coin_imp_2 = 0.4;
  p.fixed_coins_1 = {{1, {0.1, 0.9, 0.0, 0.5, 0.2, 0.3}}};
  p.fixed_coins_2 = {{-2, {0.7, 0.8, 0.1, 0.2, 0.0, 1.0}}};
  p.rf2 = 1;
  p.points = {{0, 0, 0, 0.5, 0.0}, {1, -1, 1, 0.0, 0.5}, {0, 0, 2, 0.5, 0.5}};
  p.targets = {{2, -2}};
  p.hitting = 3;
  p.S_x = p.S_y = p.Iv_xy = p.discord = p.E_f = 1;
  return p;
}

TEST(Warnings, ChangeNothingButStandardError) {
  struct warning_case {
    const char* name;
    std::function<void(walk_params&)> quiet;   // a value that does the same without a word
    std::function<void(walk_params&)> warned;  // the value warned about
    const char* record;                        // the warning names it
    const char* echo;  // the console line of the value; nullptr: the echo is the same
    std::map<int, std::string> lines = {};  // record lines of the warned file, as written
  };
  const auto same = [](walk_params&) {};
  // No draw at all: each line's coin a fixed kind, no rate, no position-range coin.
  const auto fixed = [](walk_params& p) {
    p.coin1 = 1;
    p.brokenlink_rate_1 = p.brokenlink_rate_2 = p.coin_imp_1 = p.coin_imp_2 = 0;
    p.fixed_coins_1.clear();
    p.fixed_coins_2.clear();
  };
  const warning_case cases[] = {
      {"link rate 1.5 acts as 1", [](walk_params& p) { p.brokenlink_rate_1 = 1.0; },
       [](walk_params& p) { p.brokenlink_rate_1 = 1.5; }, "record 10 (",
       "index_brokenlink_imp_1 = "},
      {"walker 2's link rate -0.5 acts as 0", [](walk_params& p) { p.brokenlink_rate_2 = 0.0; },
       [](walk_params& p) { p.brokenlink_rate_2 = -0.5; }, "record 31 (",
       "index_brokenlink_imp_2 = "},
      {"impurity rate 4 acts as 1", [](walk_params& p) { p.coin_imp_1 = 1.0; },
       [](walk_params& p) { p.coin_imp_1 = 4.0; }, "record 21 (", "index_coin_imp_1 = "},
      {"walker 2's impurity rate -1 acts as 0", [](walk_params& p) { p.coin_imp_2 = 0.0; },
       [](walk_params& p) { p.coin_imp_2 = -1.0; }, "record 42 (", "index_coin_imp_2 = "},
      {"code 7 acts as the zero coin", [](walk_params& p) { p.coin2 = 2; },
       [](walk_params& p) { p.coin2 = 7; }, "record 34 (", "coin2 = "},
      {"mutual information without S_y",
       [](walk_params& p) {
         p.S_y = 0;
         p.Iv_xy = 0;
         p.discord = 0;
       },
       [](walk_params& p) {
         p.S_y = 0;
         p.Iv_xy = 1;
         p.discord = 0;
       },
       "record 58 (", "vn_m_info = "},
      {"discord without the mutual information",
       [](walk_params& p) {
         p.Iv_xy = 0;
         p.discord = 0;
       },
       [](walk_params& p) {
         p.Iv_xy = 0;
         p.discord = 1;
       },
       "record 59 (", "q_discord = "},
      // record 9 other than 0 and 1: walker 2 on a line of its own, as with 1
      // where no impurity is drawn
      {"line code 2 acts as 1 without draws",
       [&](walk_params& p) {
         fixed(p);
         p.different_line = 1;
       },
       [&](walk_params& p) {
         fixed(p);
         p.different_line = 2;
       },
       "record 9 (", "different_line = "},
      {"hitting 7 acts as 0", [](walk_params& p) { p.hitting = 0; },
       [](walk_params& p) { p.hitting = 7; }, "record 55 (", "m_options = "},
      {"switch 1.9 is on", same, same, "record 60 (", "ent_form = ", {{60, "ent_form 1.9"}}},
      {"switch 2 is off",
       [](walk_params& p) { p.discord = 0; },
       same,
       "record 59 (",
       "q_discord = ",
       {{59, "q_discord 2"}}},
      {"N in hexadecimal", same, same, "record 1 (", nullptr, {{1, "M 0x4"}}},
      {"steps with a leading 0",
       [](walk_params& p) { p.steps = 10; },
       [](walk_params& p) { p.steps = 10; },
       "record 2 (",
       nullptr,
       {{2, "steps 010"}}},
  };
  for (const warning_case& c : cases) {
    walk_params quiet = random_walk(), warned = random_walk();
    c.quiet(quiet);
    c.warned(warned);
    const std::string a = make_temp_dir(), b = make_temp_dir();
    write_file(a + "/parse_file.txt", to_text(quiet));
    write_file(b + "/parse_file.txt", with_records(warned, c.lines));
    const run_result ra = run_in(a, "--seed 99 --threads 2");
    const run_result rb = run_in(b, "--seed 99 --threads 2");
    ASSERT_EQ(ra.status, 0) << c.name << "\n" << ra.err;
    ASSERT_EQ(rb.status, 0) << c.name << "\n" << rb.err;
    // Standard error: the quiet run's lines, with one warning line added.
    std::vector<std::string> rest, added;
    for (const std::string& line : split_lines(rb.err))
      (line.rfind("duowalk: warning: ", 0) == 0 ? added : rest).push_back(line);
    EXPECT_EQ(rest, split_lines(ra.err)) << c.name;
    ASSERT_EQ(added.size(), 1u) << c.name << "\n" << rb.err;
    EXPECT_EQ(added[0].rfind(std::string("duowalk: warning: parse_file.txt: ") + c.record, 0), 0u)
        << c.name << ": " << added[0];
    EXPECT_EQ(split_lines(ra.err).size() + 1, split_lines(rb.err).size()) << c.name;
    // Standard output: the same lines but the echo of the value.
    const std::vector<std::string> oa = split_lines(ra.out), ob = split_lines(rb.out);
    ASSERT_EQ(oa.size(), ob.size()) << c.name;
    int differing = 0;
    for (std::size_t k = 0; k < oa.size(); ++k) {
      if (oa[k] == ob[k]) continue;
      ++differing;
      EXPECT_EQ(ob[k].rfind(c.echo != nullptr ? c.echo : "(none)", 0), 0u)
          << c.name << ": " << ob[k];
    }
    EXPECT_EQ(differing, c.echo != nullptr ? 1 : 0) << c.name;
    for (const std::string& f : result_names())
      EXPECT_EQ(read_file(a + "/Output/" + f), read_file(b + "/Output/" + f))
          << c.name << ": " << f;
  }
}

// An angle bound far beyond any angle has no plainer value that draws the
// same coins: the program's files are those of the library's run of the
// walk read without notes, whose check gives the warning as well.
TEST(Warnings, AFarAngleBoundIsTakenAsItIs) {
  walk_params p = random_walk();
  p.varying_2 = 1;
  const double bounds[6] = {0.1, 0.9, 0.0, 2.5e7, 0.2, 0.3};
  std::copy(bounds, bounds + 6, p.range2_fixed);
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(p));
  const run_result r = run_in(dir, "--seed 99 --threads 2");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text =
      "record 39 (walker 2's per-step coin, upper bound of phi): bound 25000000 is beyond 1e6 in "
      "magnitude: the angle counts only modulo 2 pi, and this far out rounding takes digits of "
      "the angle within its turn (past about 2.8e16, all of them)";
  std::vector<std::string> warned;
  for (const std::string& line : split_lines(r.err))
    if (line.rfind("duowalk: warning: ", 0) == 0) warned.push_back(line);
  EXPECT_EQ(warned, std::vector<std::string>{"duowalk: warning: parse_file.txt: " + text});
  const walk w = read_parameters(dir + "/parse_file.txt");
  EXPECT_EQ(check(w), std::vector<std::string>{"walk: " + text});
  run_options o;
  o.seed = 99;
  o.threads = 2;
  ASSERT_TRUE(write_results(run(w, o), dir + "/library"));
  for (const std::string& f : result_names())
    EXPECT_EQ(read_file(dir + "/Output/" + f), read_file(dir + "/library/" + f)) << f;
}

// --quiet leaves out the echo of the parameters and the step = t lines and
// nothing else: the reader's notes and warnings reach standard error as
// without it, and the result files are the same.
TEST(Warnings, QuietDropsTheEchoAndTheStepLinesAlone) {
  walk_params p = random_walk();
  p.coin2 = 7;  // the zero coin at every position of walker 2: all amplitude is lost
  p.rf2 = 0;    // nor walls, impurities or position-range coins to keep any
  p.coin_imp_2 = 0;
  p.fixed_coins_2.clear();
  // Record 2 without a number keeps N = 4 as the step count, with a note.
  const std::string text = with_records(p, {{2, "steps"}});
  const std::string loud = make_temp_dir(), quiet = make_temp_dir();
  write_file(loud + "/parse_file.txt", text);
  write_file(quiet + "/parse_file.txt", text);
  const run_result rl = run_in(loud, "--seed 5 --threads 2");
  const run_result rq = run_in(quiet, "--seed 5 --threads 2 --quiet");
  ASSERT_EQ(rl.status, 0) << rl.err;
  ASSERT_EQ(rq.status, 0) << rq.err;
  EXPECT_EQ(rq.err, rl.err);
  int notes = 0, warnings = 0;
  for (const std::string& line : split_lines(rq.err)) {
    notes += line.rfind("duowalk: note: parse_file.txt: record 2 (", 0) == 0;
    warnings += line.rfind("duowalk: warning: parse_file.txt: record 34 (", 0) == 0;
  }
  EXPECT_EQ(notes, 1) << rq.err;
  EXPECT_EQ(warnings, 1) << rq.err;
  // Every initial point is inside the line, where walker 2's zero coin takes
  // all of it at the first step: the total probability left is 0.
  EXPECT_EQ(rq.out, "\n 0.000000 \n");
  for (int t = 0; t <= 4; ++t)
    EXPECT_NE(rl.out.find("step = " + std::to_string(t) + " \n"), std::string::npos) << t;
  EXPECT_EQ(rl.out.find("step = 5"), std::string::npos);
  EXPECT_NE(rl.out.find("coin2 = 7.000000 \n"), std::string::npos);
  EXPECT_EQ(rl.out.substr(rl.out.size() - rq.out.size()), rq.out);
  for (const std::string& f : result_names())
    EXPECT_EQ(read_file(loud + "/Output/" + f), read_file(quiet + "/Output/" + f)) << f;
}

}  // namespace
}  // namespace duowalk
