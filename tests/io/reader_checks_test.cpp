// The reader's checks of inputs that would otherwise mislead without a word:
// initial points that overwrite each other are refused; values that do
// something other than the file seems to ask are warned about, once, for the
// values the walk uses.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/input_error.h"
#include "io/parameter_text.h"
#include "io/parser.h"
#include "io/walk_warnings.h"
#include "model/walk_checks.h"
#include "walk/creation.h"
#include "support/param_file.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// The message of the input_error reading text as "f.txt" gives; empty when none.
std::string refusal_of(const std::string& text) {
  try {
    read_parameter_text(text, "f.txt", reader_settings{nullptr, nullptr, walk_size_check(0)});
  } catch (const input_error& e) {
    return e.what();
  }
  return "";
}

TEST(ReaderChecks, InitialPointsOnOneNodeAndCoinAreRefusedNamingBoth) {
  struct duplicate_case {
    std::vector<testing::file_point> points;
    const char* refusal;  // after "f.txt: record 6 (coin index of each initial point): "; "" none
  };
  const char* const tail =
      "; a later point would overwrite the earlier one while both count in the normalisation";
  const duplicate_case cases[] = {
      {{{0, 0, 2, 1, 0}, {1, 0, 2, 1, 0}, {0, 0, 2, 0, 1}},
       "points 1 and 3 are both at (0, 0) with coin index 2"},
      // the first later point that repeats one, with the earliest it repeats
      {{{0, 1, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}},
       "points 2 and 3 are both at (1, 0) with coin index 0"},
      {{{-2, 2, 3, 1, 0}, {0, 0, 0, 1, 0}, {-2, 2, 3, 1, 0}, {-2, 2, 3, 1, 0}},
       "points 1 and 3 are both at (-2, 2) with coin index 3"},
      // a repeated point with no weight still overwrites the earlier one
      {{{1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}}, "points 1 and 2 are both at (1, 1) with coin index 1"},
      // other coin index, or the walkers' positions swapped: different amplitudes
      {{{0, 0, 1, 1, 0}, {0, 0, 2, 0, 1}}, ""},
      {{{1, -1, 0, 1, 0}, {-1, 1, 0, 1, 0}, {1, -1, 3, 1, 0}}, ""},
      {{{2, 2, 0, 1, 0}}, ""},
  };
  for (const duplicate_case& c : cases) {
    walk_params p;
    p.points = c.points;
    const std::string got = refusal_of(to_text(p));
    if (*c.refusal == '\0') {
      EXPECT_EQ(got, "") << c.points.size() << " points";
    } else {
      EXPECT_EQ(got, std::string("f.txt: record 6 (coin index of each initial point): ") +
                         c.refusal + tail);
    }
  }
}

// The warnings reading text as "f.txt" writes on the notes stream, line by line.
std::vector<std::string> warnings_of(const std::string& text) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* notes = open_memstream(&buf, &len);
  try {
    read_parameter_text(text, "f.txt", reader_settings{nullptr, notes, walk_size_check(0)});
  } catch (const input_error& e) {
    std::fclose(notes);
    std::free(buf);
    ADD_FAILURE() << e.what();
    return {};
  }
  std::fclose(notes);
  const std::vector<std::string> lines = split_lines(std::string(buf, len));
  std::free(buf);
  return lines;
}

const char* const lost =
    "code 7 is not a coin kind; it acts as the zero coin: all amplitude at "
    "those positions is lost";
const char* const drawn =
    "the angle is drawn between the two as given, i.e. from the upper "
    "bound up to the lower one";

std::string warning(int r, const std::string& meaning, const std::string& text) {
  return "duowalk: warning: f.txt: record " + std::to_string(r) + " (" + meaning + "): " + text;
}

struct warning_case {
  const char* name;
  std::function<void(walk_params&)> edit;  // of a Hadamard walk on N = 2 that warns of nothing
  std::vector<std::string> warnings;       // in record order
};

// The reader's warnings, and the same from walk_warnings for the walk it read,
// as a walk built in code with those values has them (its switches are 0 or
// 1: a file's 2 is quoted as it is).
void expect_warnings(const std::vector<warning_case>& cases) {
  for (const warning_case& c : cases) {
    walk_params p;
    p.Iv_xy = 0;
    c.edit(p);
    EXPECT_EQ(warnings_of(to_text(p)), c.warnings) << c.name;
    const walk d =
        read_parameter_text(to_text(p), "f.txt", reader_settings{nullptr, nullptr, {}});
    const switch_values v = switch_values_of(d);
    if (v.S_x != p.S_x || v.S_y != p.S_y || v.Iv_xy != p.Iv_xy || v.discord != p.discord)
      continue;
    std::vector<std::string> in_code;
    for (const std::string& w : walk_warnings(d, "f.txt", v))
      in_code.push_back("duowalk: warning: " + w);
    EXPECT_EQ(in_code, c.warnings) << c.name;
  }
}

TEST(ReaderChecks, CoinCodeThatIsNoKindIsWarnedAboutWhereTheWalkUsesIt) {
  const std::string w1 = "coin kind of walker 1 at every position";
  const std::string w2 = "coin kind of walker 2 at every position";
  expect_warnings({
      {"nothing", [](walk_params&) {}, {}},
      {"walker 1", [](walk_params& p) { p.coin1 = 7; }, {warning(13, w1, lost)}},
      {"below the codes",
       [](walk_params& p) { p.coin1 = -3; },
       {warning(13, w1,
                "code -3 is not a coin kind; it acts as the zero coin: all amplitude at "
                "those positions is lost")}},
      {"the codes' ends are kinds",
       [](walk_params& p) {
         p.coin1 = -2;
         p.coin2 = 5;
       },
       {}},
      {"walker 2 on its own line",
       [](walk_params& p) {
         p.different_line = 1;
         p.coin2 = 7;
       },
       {warning(34, w2, lost)}},
      {"walker 2 on another value of record 9",
       [](walk_params& p) {
         p.different_line = 2;
         p.coin2 = 7;
       },
       {warning(34, w2, lost)}},
      // unused: walker 2 on walker 1's line; a per-step coin at every
      // position; position-range coins and walls over every position
      {"walker 2 on walker 1's line", [](walk_params& p) { p.coin2 = 7; }, {}},
      {"per-step coin instead",
       [](walk_params& p) {
         p.coin1 = 7;
         p.varying_1 = 1;
       },
       {}},
      {"every position covered",
       [](walk_params& p) {
         p.coin1 = 7;
         p.rf1 = 1;
         for (int x = -1; x <= 1; ++x) p.fixed_coins_1.push_back({x, {0, 0, 0, 0, 0, 0}});
       },
       {}},
      {"one position left",
       [](walk_params& p) {
         p.coin1 = 7;
         p.rf1 = 1;
         p.fixed_coins_1 = {{-1, {0, 0, 0, 0, 0, 0}}, {1, {0, 0, 0, 0, 0, 0}}};
       },
       {warning(13, w1, lost)}},
  });
}

TEST(ReaderChecks, RateOutsideZeroToOneIsWarnedAboutWithWhatItDoes) {
  const std::string l1 = "random broken-link rate, walker 1",
                    l2 = "random broken-link rate, walker 2";
  const std::string i1 = "coin impurity rate, walker 1", i2 = "coin impurity rate, walker 2";
  const std::string never_breaks = "is below 0: no link ever breaks at random, as with rate 0";
  const std::string never_impure =
      "is below 0: no site ever takes a random coin impurity, as with rate 0";
  expect_warnings({
      {"in range",
       [](walk_params& p) {
         p.brokenlink_rate_1 = 1;
         p.coin_imp_1 = 0;
       },
       {}},
      {"link rate above 1",
       [](walk_params& p) { p.brokenlink_rate_1 = 1.5; },
       {warning(10, l1,
                "rate 1.5 is above 1: every link between positions -1 and 1 breaks at "
                "every step")}},
      {"link rate below 0",
       [](walk_params& p) { p.brokenlink_rate_1 = -0.25; },
       {warning(10, l1, "rate -0.25 " + never_breaks)}},
      {"impurity rate above 1 on N = 4",
       [](walk_params& p) {
         p.N = 4;
         p.coin_imp_1 = 3;
       },
       {warning(21, i1,
                "rate 3 is above 1: every site from -3 to 3 takes a random coin at "
                "every step")}},
      {"impurity rate below 0",
       [](walk_params& p) { p.coin_imp_1 = -1e-3; },
       {warning(21, i1, "rate -0.001 " + never_impure)}},
      {"walker 2's on two lines",
       [](walk_params& p) {
         p.different_line = 1;
         p.brokenlink_rate_2 = -1;
         p.coin_imp_2 = 2;
       },
       {warning(31, l2, "rate -1 " + never_breaks),
        warning(42, i2,
                "rate 2 is above 1: every site from -1 to 1 takes a random coin at every "
                "step")}},
      // walker 2's impurity rate counts only when record 9 is 1; its link rate
      // whenever it is not 0
      {"walker 2's on record 9 = 2",
       [](walk_params& p) {
         p.different_line = 2;
         p.brokenlink_rate_2 = -1;
         p.coin_imp_2 = 2;
       },
       {warning(31, l2, "rate -1 " + never_breaks)}},
      {"walker 2's on one line",
       [](walk_params& p) {
         p.brokenlink_rate_2 = -1;
         p.coin_imp_2 = 2;
       },
       {}},
      // no link breaks at random on N = 1, no site is an impurity on N = 0
      {"N = 1",
       [](walk_params& p) {
         p.N = 1;
         p.targets = {};
         p.brokenlink_rate_1 = 2;
         p.coin_imp_1 = 2;
       },
       {warning(21, i1,
                "rate 2 is above 1: every site from 0 to 0 takes a random coin at every "
                "step")}},
      {"N = 0",
       [](walk_params& p) {
         p.N = 0;
         p.points = {{0, 0, 0, 1, 0}};
         p.targets = {};
         p.brokenlink_rate_1 = 2;
         p.coin_imp_1 = -2;
       },
       {}},
  });
}

TEST(ReaderChecks, ReversedAngleBoundsOfACoinInUseAreWarnedAbout) {
  const std::string m15 = "walker 1's per-step coin, lower bound of theta";
  const std::string m19 = "walker 1's per-step coin, lower bound of psi";
  const std::string m38 = "walker 2's per-step coin, lower bound of phi";
  const std::string m26 = "walker 1's position-range coins, lower bounds of phi";
  const std::string m45 = "walker 2's position-range coins, lower bounds of theta";
  const auto bounds = [](double* r, std::vector<double> v) {
    for (int m = 0; m < 6; ++m) r[m] = v[static_cast<std::size_t>(m)];
  };
  expect_warnings({
      {"per-step, ordered and equal",
       [&](walk_params& p) {
         p.varying_1 = 1;
         bounds(p.range1_fixed, {0, 1, 2, 2, -1, 0});
       },
       {}},
      {"per-step, theta and psi reversed",
       [&](walk_params& p) {
         p.varying_1 = 1;
         bounds(p.range1_fixed, {1.5, 0.5, 0, 1, 3, -3});
       },
       {warning(15, m15,
                "lower bound 1.5 is above the upper bound 0.5 of record 16: " + std::string(drawn)),
        warning(19, m19,
                "lower bound 3 is above the upper bound -3 of record 20: " + std::string(drawn))}},
      {"per-step off: the bounds are not read",
       [&](walk_params& p) {
         bounds(p.range1_fixed, {1.5, 0.5, 0, 1, 3, -3});
       },
       {}},
      {"walker 2's per-step on its own line",
       [&](walk_params& p) {
         p.different_line = 1;
         p.varying_2 = 1;
         bounds(p.range2_fixed, {0, 1, 0.25, 0.125, 0, 0});
       },
       {warning(38, m38,
                "lower bound 0.25 is above the upper bound 0.125 of record 39: " +
                    std::string(drawn))}},
      {"walker 2's per-step on walker 1's line",
       [&](walk_params& p) {
         p.varying_2 = 1;
         bounds(p.range2_fixed, {0, 1, 0.25, 0.125, 0, 0});
       },
       {}},
      {"position-range, the second entry's phi",
       [](walk_params& p) {
         p.fixed_coins_1 = {{-1, {0, 1, 0, 1, 0, 1}}, {1, {0, 1, 2, 1, 0, 1}}};
       },
       {warning(26, m26,
                "lower bound 2 (number 2 on the line) is above its upper bound 1 in "
                "record 27: " +
                    std::string(drawn))}},
      // an entry that a later one on its position replaces, or that a wall
      // covers, is not used
      {"position-range, replaced or behind a wall",
       [](walk_params& p) {
         p.rf1 = 1;
         p.fixed_coins_1 = {
             {0, {0, 1, 2, 1, 0, 1}}, {0, {0, 1, 0, 1, 0, 1}}, {2, {2, 1, 0, 1, 0, 1}}};
       },
       {}},
      {"walker 2's position-range on its own line",
       [](walk_params& p) {
         p.different_line = 1;
         p.fixed_coins_2 = {{2, {0.5, -0.5, 0, 0, 0, 0}}};
       },
       {warning(45, m45,
                "lower bound 0.5 (number 1 on the line) is above its upper bound -0.5 "
                "in record 46: " +
                    std::string(drawn))}},
      {"walker 2's position-range on walker 1's line",
       [](walk_params& p) {
         p.fixed_coins_2 = {{2, {0.5, -0.5, 0, 0, 0, 0}}};
       },
       {}},
  });
}

TEST(ReaderChecks, SwitchWhoseSeriesNeedOthersIsWarnedAboutWhenTheyAreOff) {
  const std::string m58 = "switch: von Neumann mutual information";
  const std::string m59 = "switch: quantum discord";
  struct switches {
    int x, y, m, d;
  };
  const auto set = [](switches s) {
    return [s](walk_params& p) {
      p.S_x = s.x;
      p.S_y = s.y;
      p.Iv_xy = s.m;
      p.discord = s.d;
    };
  };
  const auto info = [&](int x, int y) {
    return warning(58, m58,
                   "it is switched on, but the mutual information is computed only with records "
                   "56 and 57 both switched on (they are " +
                       std::to_string(x) + " and " + std::to_string(y) +
                       "): its series are written as zeros");
  };
  const auto discord = [&](int x, int y, int m) {
    return warning(59, m59,
                   "it is switched on, but the discord is computed only with records 56, 57 and "
                   "58 all switched on (they are " +
                       std::to_string(x) + ", " + std::to_string(y) + " and " + std::to_string(m) +
                       "): its series are written as zeros");
  };
  expect_warnings({
      {"all on", set({1, 1, 1, 1}), {}},
      {"all off", set({0, 0, 0, 0}), {}},
      {"mutual information without walker 2's entropy", set({1, 0, 1, 0}), {info(1, 0)}},
      {"mutual information with a switch of 2", set({2, 1, 1, 0}), {info(2, 1)}},
      {"discord without the mutual information", set({1, 1, 0, 1}), {discord(1, 1, 0)}},
      {"discord and mutual information alone", set({0, 0, 1, 1}), {info(0, 0), discord(0, 0, 1)}},
      {"a switch of 2 is off and warns of nothing", set({0, 0, 2, 2}), {}},
  });
}

TEST(ReaderChecks, NoNotesStreamNoWarnings) {
  walk_params p;
  p.coin1 = 7;
  p.brokenlink_rate_1 = 2;
  EXPECT_NO_THROW(read_parameter_text(to_text(p), "f.txt",
                                      reader_settings{nullptr, nullptr, walk_size_check(0)}));
  EXPECT_EQ(warnings_of(to_text(p)).size(), 2u);
}

// Record 62, the collision phase, may follow record 61 (after its separator
// line or right after it): one finite number, echoed; a file that goes on
// after the last record gets a warning that the rest is not read.
TEST(ReaderChecks, TheCollisionPhaseIsAnOptionalLastRecord) {
  const std::string file = to_text(walk_params{});  // ends with record 61 and its empty separator
  const std::string no_separator = file.substr(0, file.size() - 1);
  struct phase_case {
    const char* name;
    std::string text;
    double phase;         // read, where the text is accepted
    std::string refusal;  // after "f.txt: record 62 (collision phase): "; "" none
    std::string warning;  // the one warning; "" none
  };
  const std::string after =
      "f.txt: record 61 (switch: gnuplot display): the file goes on after "
      "the last record ";
  const std::string after_62 =
      "f.txt: record 62 (collision phase): the file goes on after the "
      "last record ";
  const std::vector<phase_case> cases = {
      {"none", file, 0.0, "", ""},
      {"after the separator", file + "collision_phase 1.25\n", 1.25, "", ""},
      {"with a note of its own", file + "collision_phase -3\nradians\n", -3.0, "", ""},
      {"right after record 61", no_separator + "collision_phase 0.5\n", 0.5, "", ""},
      {"then more", file + "collision_phase 2\n\nmore text\n", 2.0, "",
       after_62 + "(line 125: \"more text\"); nothing after it is read"},
      {"a line of several words after it", file + "collision_phase 2\nsome words\n", 2.0, "",
       after_62 + "(line 124: \"some words\"); nothing after it is read"},
      {"another label", file + "collision_phse 1\n", 0.0, "",
       after + "(line 123: \"collision_phse 1\"); nothing after it is read"},
      {"not finite", file + "collision_phase inf\n", 0.0, "\"inf\" is not a finite number", ""},
      {"no number", file + "collision_phase\n", 0.0, "expected one number, found none", ""},
      {"two numbers", file + "collision_phase 1 2\n", 0.0, "expected one number, found 2", ""},
  };
  for (const phase_case& c : cases) {
    const std::string refusal = refusal_of(c.text);
    if (!c.refusal.empty()) {
      EXPECT_EQ(refusal, "f.txt: record 62 (collision phase): " + c.refusal) << c.name;
      continue;
    }
    ASSERT_EQ(refusal, "") << c.name;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* echo = open_memstream(&buf, &len);
    const walk w = read_parameter_text(c.text, "f.txt", reader_settings{echo, nullptr, {}});
    std::fclose(echo);
    const std::string echoed(buf, len);
    std::free(buf);
    EXPECT_EQ(w.collision_phase, c.phase) << c.name;
    // The echo's line of the phase, in the echo's style, only where the file has the record.
    char line[64];
    std::snprintf(line, sizeof line, "collision_phase = %lf \n", c.phase);
    const bool has_record = c.text.find("collision_phase ") != std::string::npos;
    EXPECT_EQ(echoed.find(line) != std::string::npos, has_record) << c.name;
    EXPECT_EQ(echoed.find("collision_phase") != std::string::npos, has_record) << c.name;
    const std::vector<std::string> warned = warnings_of(c.text);
    if (c.warning.empty()) {
      EXPECT_TRUE(warned.empty()) << c.name;
    } else {
      ASSERT_EQ(warned.size(), 1u) << c.name;
      EXPECT_EQ(warned[0], "duowalk: warning: " + c.warning) << c.name;
    }
    // Written back, the walk reads the same; without a phase, without record 62.
    const std::string again = parameter_text(w);
    EXPECT_EQ(
        read_parameter_text(again, "f.txt", reader_settings{nullptr, nullptr, {}}).collision_phase,
        c.phase)
        << c.name;
    EXPECT_EQ(again.find("collision_phase") != std::string::npos, c.phase != 0.0) << c.name;
  }
}

// A walk built in code is checked record by record without its text: each
// fault gives the message that reading its parameter text gives, the first
// record at fault first.
TEST(ReaderChecks, AWalkBuiltInCodeIsRefusedAsItsParameterTextIs) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct fault_case {
    const char* name;
    std::function<void(walk&)> change;
  };
  const std::vector<fault_case> cases = {
      {"a valid walk", [](walk&) {}},
      {"negative half-width", [](walk& w) { w.N = -1; }},
      {"negative steps", [](walk& w) { w.steps = -2; }},
      {"steps past counting", [](walk& w) { w.steps = INT_MAX; }},
      {"walker 1 outside", [](walk& w) { w.points[1].i = 3; }},
      {"walker 2 outside", [](walk& w) { w.points[0].j = -3; }},
      {"coin index 4", [](walk& w) { w.points[1].coin = 4; }},
      {"a point twice", [](walk& w) { w.points.push_back(w.points[0]); }},
      {"real part not a number", [&](walk& w) { w.points[1].re = nan; }},
      {"imaginary part infinite", [&](walk& w) { w.points[0].im = -inf; }},
      {"every amplitude zero",
       [](walk& w) {
         w.points = {{0, 0, 1, 0.0, 0.0}};
       }},
      {"weights beyond a double",
       [](walk& w) {
         w.points = {{0, 0, 1, 1e200, 0.0}, {0, 0, 2, 1e200, 0.0}};
       }},
      {"no points", [](walk& w) { w.points.clear(); }},
      {"a half-width past indexing", [](walk& w) { w.N = 40000; }},
      {"a walk past memory",
       [](walk& w) {
         w.N = 20000;
         w.steps = 2000000000;
       }},
      {"link rate not a number", [&](walk& w) { w.walker1.link_rate = nan; }},
      {"broken link outside",
       [](walk& w) {
         w.walker1.broken_links = {1, 5};
       }},
      {"per-step bound infinite", [&](walk& w) { w.walker2.per_step_bounds[3] = -inf; }},
      {"impurity rate not a number", [&](walk& w) { w.walker2.impurity_rate = nan; }},
      {"range coin outside",
       [](walk& w) {
         w.walker1.range_coins = {{0, {}}, {-3, {}}};
       }},
      {"range bound not a number",
       [&](walk& w) {
         w.walker2.range_coins = {{1, {0, 1, 0, nan, 0, 1}}};
       }},
      {"target outside",
       [](walk& w) {
         w.targets = {{0, 0}, {2, 9}};
       }},
      {"the first of two faults",
       [&](walk& w) {
         w.targets = {{9, 0}};
         w.walker1.link_rate = nan;
       }},
      {"codes that name nothing",
       [](walk& w) {
         w.walker1.coin = static_cast<coin_kind>(9);
         w.different_line = static_cast<line_mode>(2);
         w.hitting = static_cast<hitting_mode>(7);
       }},
  };
  const auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const input_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // A cap below the machine's memory, so that the message of a walk past it
  // does not follow what the machine has available from one moment to the next.
  const size_check size = walk_size_check(std::uint64_t{64} << 20);
  int refused = 0;
  for (const fault_case& c : cases) {
    walk w;
    c.change(w);
    const std::string built = message([&] { check_walk(w, "walk", size); });
    const std::string read = message([&] {
      read_parameter_text(parameter_text(w), "walk", reader_settings{nullptr, nullptr, size});
    });
    EXPECT_EQ(built, read) << c.name;
    if (!built.empty()) ++refused;
  }
  EXPECT_EQ(refused, static_cast<int>(cases.size()) - 3);  // all but the valid ones
}

// The file's integers as the walk keeps them: a code that names no coin kind,
// line mode or hitting measurement is kept as it is, and only 1 turns a
// switch on (2 is off).
TEST(ReaderChecks, CodesAreKeptAndOnlyOneSwitchesOn) {
  for (const int v : {0, 1, 2}) {
    walk_params p;
    p.coin1 = 7 + v;
    p.different_line = v;
    p.hitting = 4 + v;
    p.varying_1 = p.rf1 = v;
    p.S_x = p.S_y = p.Iv_xy = p.discord = p.E_f = p.display = v;
    const walk w = read_parameter_text(to_text(p), "f.txt", reader_settings{nullptr, nullptr, {}});
    const std::string at = "value " + std::to_string(v);
    EXPECT_EQ(code_of(w.walker1.coin), 7 + v) << at;
    EXPECT_EQ(static_cast<int>(w.different_line), v) << at;
    EXPECT_EQ(static_cast<int>(w.hitting), 4 + v) << at;
    for (const bool on : {w.walker1.per_step_coin, w.walker1.walls, w.S_x, w.S_y, w.Iv_xy,
                          w.discord, w.E_f, w.display})
      EXPECT_EQ(on, v == 1) << at;
    // The text written back reads as the same walk.
    const walk again =
        read_parameter_text(parameter_text(w), "f.txt", reader_settings{nullptr, nullptr, {}});
    EXPECT_EQ(parameter_text(again), parameter_text(w)) << at;
  }
}

}  // namespace
}  // namespace duowalk
