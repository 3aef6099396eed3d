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
#include <map>
#include <string>
#include <vector>

#include "base/input_error.h"
#include "io/parameter_text.h"
#include "io/parser.h"
#include "model/walk_checks.h"
#include "model/walk_warnings.h"
#include "walk/creation.h"
#include "support/param_file.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// The message of the input_error reading text as "f.txt" gives; empty when none.
std::string refusal_of(const std::string& text) {
  try {
    // The three settings are the echo stream, the notes stream and the size check. Both streams
    // are null, so a read made here has one visible outcome: the exception or its absence. An
    // exception of another type is not caught and fails the calling test.
    read_parameter_text(text, "f.txt", reader_settings{nullptr, nullptr, walk_size_check(0)});
  } catch (const input_error& e) {
    return e.what();
  }
  // The empty string stands for "accepted", so callers compare with "" to state that a text must
  // be read without a refusal.
  return "";
}

TEST(ReaderChecks, InitialPointsOnOneNodeAndCoinAreRefusedNamingBoth) {
  struct duplicate_case {
    // Each point is walker 1's position, walker 2's position, the coin index, then the real and
    // imaginary parts of the amplitude. The first three name the amplitude being set; the last two
    // play no part in whether two points collide.
    std::vector<testing::file_point> points;
    const char* refusal;  // after "f.txt: record 6 (coin index of each initial point): "; "" none
  };
  // The tail is the same for each refused case, so the table holds only the part that names the
  // two points and their place.
  const char* const tail =
      "; a later point would overwrite the earlier one while both count in the normalisation";
  // Points are numbered from 1 in the order of the file. In the second case point 3 repeats point
  // 2 and point 4 repeats point 1; going forward, point 3 is the first to repeat anything, so 2
  // and 3 are named. In the third case points 1, 3 and 4 coincide, and the answer is 1 and 3, not
  // 3 and 4.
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
    // The points replace the default ones altogether, so the numbers in the message count from the
    // case's own first entry.
    p.points = c.points;
    const std::string got = refusal_of(to_text(p));
    if (*c.refusal == '\0') {
      EXPECT_EQ(got, "") << c.points.size() << " points";
    } else {
      // The whole message is compared, so the file name, record number, meaning, point numbers and
      // reason are all pinned; a change of wording in the reader has to be made here too.
      EXPECT_EQ(got, std::string("f.txt: record 6 (coin index of each initial point): ") +
                         c.refusal + tail);
    }
  }
}

// The warnings reading text as "f.txt" writes on the notes stream, line by line.
std::vector<std::string> warnings_of(const std::string& text) {
  char* buf = nullptr;
  std::size_t len = 0;
  // The stream writes to a buffer that it allocates and grows itself. The pointer and length
  // become valid only on a flush or close, and the buffer then belongs to this function, which has
  // to free it on both ways out.
  std::FILE* notes = open_memstream(&buf, &len);
  try {
    read_parameter_text(text, "f.txt", reader_settings{nullptr, notes, walk_size_check(0)});
  } catch (const input_error& e) {
    std::fclose(notes);
    std::free(buf);
    // ADD_FAILURE records the failure and lets the function go on to return a value; FAIL()
    // contains a bare return and would not compile in a function that returns a vector. The empty
    // result then makes a caller that expects warnings fail as well.
    ADD_FAILURE() << e.what();
    return {};
  }
  // Closing comes before the buffer is looked at: it flushes what is still pending and sets buf
  // and len to their final values.
  std::fclose(notes);
  // The string copies len characters, so the lines no longer depend on the buffer when it is freed
  // on the next line.
  const std::vector<std::string> lines = split_lines(std::string(buf, len));
  std::free(buf);
  return lines;
}

const char* const lost =
    "code 7 is not a coin kind; it acts as the zero coin: all amplitude at "
    "those positions is lost";
// The warning of record 9 when it is neither 0 nor 1.
const std::string line_code_2 =
    "duowalk: warning: f.txt: record 9 (separate coins and links per walker (1) or shared (0)): "
    "code 2 is neither 0 (one shared line) nor 1 (separate lines): walker 2 has a line of its "
    "own, but its coin impurity rate (record 42) is not used: it takes a random coin impurity "
    "on the sites and steps where walker 1 takes one, at walker 1's rate (record 21)";
// The warning of a switch of record r given as 2.
std::string switch_of_2(int r, const std::string& meaning) {
  // The text applies to a switch whose value is 2, which cuts to 2 and so is off. Values such as
  // 1.9, which cut to 1, are read as on and need the other wording, built in the test of
  // misleading values.
  return "duowalk: warning: f.txt: record " + std::to_string(r) + " (" + meaning +
         "): value 2 is neither 0 nor 1: it is read as off (the value is cut to a whole number, "
         "and only 1 is on)";
}
const char* const drawn =
    "the angle is drawn between the two as given, i.e. from the upper "
    "bound up to the lower one";

// Builds the full line as it appears on the notes stream: program prefix, file name, record
// number, the record's meaning in brackets, then the text. The file name has to match the one
// warnings_of reads under.
std::string warning(int r, const std::string& meaning, const std::string& text) {
  return "duowalk: warning: f.txt: record " + std::to_string(r) + " (" + meaning + "): " + text;
}

struct warning_case {
  const char* name;
  std::function<void(walk_params&)> edit;  // of a Hadamard walk on N = 2 that warns of nothing
  std::vector<std::string> warnings;       // in record order
  // The keys are record numbers and the values complete lines, label included, such as {9,
  // "different_line 1.5"}. They serve for forms that the fields of walk_params cannot express,
  // such as 0x2 or 010. The default lets most cases leave the fourth initialiser out.
  std::map<int, std::string> lines = {};   // record lines written as given, by record
};

void expect_warnings(const std::vector<warning_case>& cases) {
  for (const warning_case& c : cases) {
    walk_params p;
    // Set before the edit so that a case can still switch it on. With the mutual information off,
    // a case about something else cannot draw the warning that record 58 gives when record 56 or
    // 57 is off.
    p.Iv_xy = 0;
    c.edit(p);
    // Comparing whole vectors makes a missing warning, an extra one or a changed order fail alike,
    // so a case with an empty list states that nothing at all is written.
    EXPECT_EQ(warnings_of(with_records(p, c.lines)), c.warnings) << c.name;
  }
}

// A coin code matters only where some position still takes the walker's general coin. The cases
// therefore come in pairs: a code such as 7 that is in use and warned about, and the same code
// made idle by another setting and passed over in silence.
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
         // Walker 2 has its own coin only when record 9 is not 0. Without this line coin2 would go
         // unused, and the warning of record 34 would not be given.
         p.different_line = 1;
         p.coin2 = 7;
       },
       {warning(34, w2, lost)}},
      {"walker 2 on another value of record 9",
       [](walk_params& p) {
         // Any value other than 0 gives walker 2 its own line, so its coin code counts here too.
         // The odd line code is itself warned about, and as record 9 comes before record 34 its
         // warning comes first.
         p.different_line = 2;
         p.coin2 = 7;
       },
       {line_code_2, warning(34, w2, lost)}},
      // unused: walker 2 on walker 1's line; a per-step coin at every
      // position; position-range coins and walls over every position
      {"walker 2 on walker 1's line", [](walk_params& p) { p.coin2 = 7; }, {}},
      {"per-step coin instead",
       [](walk_params& p) {
         p.coin1 = 7;
         // The per-step coin takes the place of the general coin at every position, which leaves
         // code 7 without effect.
         p.varying_1 = 1;
       },
       {}},
      {"every position covered",
       [](walk_params& p) {
         p.coin1 = 7;
         // On N = 2 the positions run from -2 to 2. The walls take the two ends and the loop below
         // puts a coin on -1, 0 and 1, so no position is left for code 7. The six bounds of each
         // coin are all 0, and equal bounds draw no warning of their own.
         p.rf1 = 1;
         for (int x = -1; x <= 1; ++x) p.fixed_coins_1.push_back({x, {0, 0, 0, 0, 0, 0}});
       },
       {}},
      {"one position left",
       [](walk_params& p) {
         p.coin1 = 7;
         p.rf1 = 1;
         // Position 0 is the one left out: the walls hold -2 and 2, these entries hold -1 and 1. A
         // single position that still takes code 7 is enough for the warning.
         p.fixed_coins_1 = {{-1, {0, 0, 0, 0, 0, 0}}, {1, {0, 0, 0, 0, 0, 0}}};
       },
       {warning(13, w1, lost)}},
  });
}

// A rate outside 0 to 1 is accepted, and the warning says what it amounts to. The range it names
// depends on N: sites from -(N-1) to N-1 can take an impurity, and links between those same ends
// can break. On N = 2 both are -1 to 1; on N = 1 one site is left but no link.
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
         // Both ends of the range are ordinary rates: 1 and 0 themselves draw no warning.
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
         // A larger lattice shows that the range in the message is computed and not fixed text:
         // with N = 4 the sites run from -(4-1) = -3 to 3.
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
         // With a line of its own walker 2 uses both rates. The two warnings come in record order,
         // the link rate of record 31 before the impurity rate of record 42.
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
         // The same two rates under line code 2: the link rate is still used and warned about,
         // while the impurity rate is passed over because walker 2 then follows walker 1's
         // impurities. The warning of record 9 says so in its place.
         p.different_line = 2;
         p.brokenlink_rate_2 = -1;
         p.coin_imp_2 = 2;
       },
       {line_code_2, warning(31, l2, "rate -1 " + never_breaks)}},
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
         // A target outside the lattice is a matter for refusal, and a refused file yields no
         // warnings to compare. Emptying the list keeps the smaller N from running into that.
         p.targets = {};
         p.brokenlink_rate_1 = 2;
         // Only this rate is reported. The sites run from 0 to 0, so one site takes the impurity,
         // whereas a link needs two positions within the range and there is just one.
         p.coin_imp_1 = 2;
       },
       {warning(21, i1,
                "rate 2 is above 1: every site from 0 to 0 takes a random coin at every "
                "step")}},
      {"N = 0",
       [](walk_params& p) {
         p.N = 0;
         // Position 0 is the whole lattice when N is 0, so both walkers have to start there.
         // Neither a site nor a link is then open to chance, and the rates 2 and -2 pass without a
         // word.
         p.points = {{0, 0, 0, 1, 0}};
         p.targets = {};
         p.brokenlink_rate_1 = 2;
         p.coin_imp_1 = -2;
       },
       {}},
  });
}

// Reversed bounds are drawn from all the same, so they are warned about only for a coin that the
// walk really uses. Each warning is filed under the lower bound's record and names the upper
// bound's record in its text.
TEST(ReaderChecks, ReversedAngleBoundsOfACoinInUseAreWarnedAbout) {
  const std::string m15 = "walker 1's per-step coin, lower bound of theta";
  const std::string m19 = "walker 1's per-step coin, lower bound of psi";
  const std::string m38 = "walker 2's per-step coin, lower bound of phi";
  const std::string m26 = "walker 1's position-range coins, lower bounds of phi";
  const std::string m45 = "walker 2's position-range coins, lower bounds of theta";
  // The six values are the lower and upper bounds of theta, then of phi, then of psi. For walker
  // 1's per-step coin entry m belongs to record 15 + m, so entries 4 and 5, the bounds of psi, are
  // records 19 and 20. The vector has to hold six values, since the loop reads exactly that many.
  const auto bounds = [](double* r, std::vector<double> v) {
    for (int m = 0; m < 6; ++m) r[m] = v[static_cast<std::size_t>(m)];
  };
  expect_warnings({
      {"per-step, ordered and equal",
       [&](walk_params& p) {
         p.varying_1 = 1;
         // The phi bounds are both 2. Only a lower bound strictly above its upper one counts as
         // reversed; equal bounds simply fix the angle.
         bounds(p.range1_fixed, {0, 1, 2, 2, -1, 0});
       },
       {}},
      {"per-step, theta and psi reversed",
       [&](walk_params& p) {
         p.varying_1 = 1;
         // Theta runs from 1.5 to 0.5 and psi from 3 to -3, both reversed; phi, from 0 to 1, is in
         // order and stays out of the list. Two warnings result, for records 15 and 19.
         bounds(p.range1_fixed, {1.5, 0.5, 0, 1, 3, -3});
       },
       {warning(15, m15,
                "lower bound 1.5 is above the upper bound 0.5 of record 16: " + std::string(drawn)),
        warning(19, m19,
                "lower bound 3 is above the upper bound -3 of record 20: " + std::string(drawn))}},
      {"per-step off: the bounds are not read",
       [&](walk_params& p) {
         // The same bounds as in the case above, but varying_1 is left off, so the difference in
         // outcome comes from the switch alone.
         bounds(p.range1_fixed, {1.5, 0.5, 0, 1, 3, -3});
       },
       {}},
      {"walker 2's per-step on its own line",
       [&](walk_params& p) {
         p.different_line = 1;
         p.varying_2 = 1;
         // Only phi is reversed. Both values are exact in binary, so the message shows 0.25 and
         // 0.125 without rounding digits.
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
         // A record of the position-range coins has one number for each entry, so the second
         // entry's lower bound of phi, 2, is number 2 on the line of record 26, and its upper
         // bound, 1, is in record 27.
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
         // Two of the three entries have reversed bounds, and neither is used. The first, with phi
         // from 2 to 1, is replaced by the second at position 0; the third, with theta from 2 to
         // 1, lies at position 2, which is a wall on N = 2 with rf1 on.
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

// The mutual information needs both entropies, and the discord needs both entropies and the mutual
// information. A series switched on without what it needs is written as zeros, which could pass
// for a result, hence the warnings.
TEST(ReaderChecks, SwitchWhoseSeriesNeedOthersIsWarnedAboutWhenTheyAreOff) {
  const std::string m58 = "switch: von Neumann mutual information";
  const std::string m59 = "switch: quantum discord";
  struct switches {
    int x, y, m, d;
  };
  const auto set = [](switches s) {
    // The switches are captured by value because the function returned here is called later, from
    // expect_warnings, when the parameter s of the outer lambda is gone.
    return [s](walk_params& p) {
      p.S_x = s.x;
      p.S_y = s.y;
      p.Iv_xy = s.m;
      p.discord = s.d;
    };
  };
  const auto info = [&](int x, int y) {
    // The message quotes the switches as the file gives them, not as on or off: with record 56
    // given as 2 it says "2 and 1", which shows the user why a switch that looks set does not
    // count.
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
  // Warnings can add up: with 0, 0, 1, 1 both the mutual information and the discord lack what
  // they need. In the last case records 58 and 59 are 2 and so off; each is reported as an odd
  // switch value, but not for missing series, since nothing was switched on.
  expect_warnings({
      {"all on", set({1, 1, 1, 1}), {}},
      {"all off", set({0, 0, 0, 0}), {}},
      {"mutual information without walker 2's entropy", set({1, 0, 1, 0}), {info(1, 0)}},
      {"mutual information with a switch of 2",
       set({2, 1, 1, 0}),
       {switch_of_2(56, "switch: von Neumann entropy of walker 1's position"), info(2, 1)}},
      {"discord without the mutual information", set({1, 1, 0, 1}), {discord(1, 1, 0)}},
      {"discord and mutual information alone", set({0, 0, 1, 1}), {info(0, 0), discord(0, 0, 1)}},
      {"a switch of 2 is off, warned about as such",
       set({0, 0, 2, 2}),
       {switch_of_2(58, m58), switch_of_2(59, m59)}},
  });
}

// Values that the records take but that surely mislead: a line mode or a
// hitting option that names nothing, a switch that is neither 0 nor 1, an
// angle bound far beyond any angle, and a number in a form a reader of the
// file would not expect.
TEST(ReaderChecks, MisleadingValuesAreWarnedAboutWithHowTheyAreRead) {
  // Serves the cases whose only change is a record line written out as text.
  const auto none = [](walk_params&) {};
  const std::string m9 = "separate coins and links per walker (1) or shared (0)";
  const std::string m55 = "hitting-measurement option";
  const std::string cut = " (the value is cut to a whole number, and only 1 is on)";
  const std::string hitting_tail =
      " is none of the options 0 to 3: nothing is measured on the targets, as with 0, and the "
      "hitting series are written as zeros";
  // The figure of 2.8e16 comes from the spacing of doubles: their relative step is 2^-52, about
  // 2.2e-16, and 2.8e16 times that is about 6.2, a full turn. Near 1e6 the step is still only
  // about 1e-10.
  const std::string turns =
      " is beyond 1e6 in magnitude: the angle counts only modulo 2 pi, and this far out "
      "rounding takes digits of the angle within its turn (past about 2.8e16, all of them)";
  // Switches walker 1's per-step coin on and sets a single bound. Index m belongs to record 15 +
  // m, so m = 1 is expected under record 16 and m = 4 under record 19.
  const auto per_step_1 = [](int m, double v) {
    return [m, v](walk_params& p) {
      p.varying_1 = 1;
      p.range1_fixed[m] = v;
    };
  };
  // Record 9 is cut to a whole number without a word, so 1.5 is simply 1, whereas a switch given
  // as 1.9 or 0.5 is reported with how it is read. The bound limit is strict: -1e6 passes and
  // -1000000.5 does not. Among number forms, 010 is reported because it could be taken for octal
  // 8; 07 is not, being 7 either way. The case with +08 raises N to 9 so that position 8 lies on
  // the lattice.
  expect_warnings({
      // record 9
      {"line code -1",
       [](walk_params& p) { p.different_line = -1; },
       {warning(9, m9,
                "code -1 is neither 0 (one shared line) nor 1 (separate lines): walker 2 has a "
                "line of its own, but its coin impurity rate (record 42) is not used: it takes a "
                "random coin impurity on the sites and steps where walker 1 takes one, at walker "
                "1's rate (record 21)")}},
      {"line code 2", [](walk_params& p) { p.different_line = 2; }, {line_code_2}},
      {"line code 1.5, cut to 1", none, {}, {{9, "different_line 1.5"}}},
      // switches: only a value that cuts to 1 is on
      {"per-step coin 1.9",
       none,
       {warning(14, "per-step coin for walker 1 (1) or not",
                "value 1.9 is neither 0 nor 1: it is read as on" + cut)},
       {{14, "varying_coin_each_step_1 1.9"}}},
      {"walls 0.5",
       none,
       {warning(30, "reflecting ends, walker 1",
                "value 0.5 is neither 0 nor 1: it is read as off" + cut)},
       {{30, "rf1 0.5"}}},
      {"walker 2's walls -1 on its own line",
       [](walk_params& p) { p.different_line = 1; },
       {warning(51, "reflecting ends, walker 2",
                "value -1 is neither 0 nor 1: it is read as off" + cut)},
       {{51, "rf2 -1"}}},
      {"walker 2's switches on walker 1's line are not used",
       none,
       {},
       {{35, "varying_coin_each_step_2 3"}, {51, "rf2 1.5"}}},
      {"entropy of walker 2 1.5",
       none,
       {warning(57, "switch: von Neumann entropy of walker 2's position",
                "value 1.5 is neither 0 nor 1: it is read as on" + cut)},
       {{57, "vn_y 1.5"}}},
      {"display 3",
       none,
       {warning(61, "switch: gnuplot display",
                "value 3 is neither 0 nor 1: it is read as off" + cut)},
       {{61, "gnu 3"}}},
      {"switches written 1.0 and 0e0", none, {}, {{56, "vn_x 1.0"}, {61, "gnu 0e0"}}},
      // record 55
      {"hitting 7",
       [](walk_params& p) { p.hitting = 7; },
       {warning(55, m55, "code 7" + hitting_tail)}},
      {"hitting -1",
       [](walk_params& p) { p.hitting = -1; },
       {warning(55, m55, "code -1" + hitting_tail)}},
      {"hitting 3", [](walk_params& p) { p.hitting = 3; }, {}},
      // angle bounds of a coin in use
      {"per-step bound 1e308",
       per_step_1(1, 1e308),
       {warning(16, "walker 1's per-step coin, upper bound of theta", "bound 1e+308" + turns)}},
      {"per-step bound -1e6 is still plain", per_step_1(4, -1e6), {}},
      {"per-step bound just past -1e6",
       per_step_1(4, -1000000.5),
       {warning(19, "walker 1's per-step coin, lower bound of psi", "bound -1000000.5" + turns)}},
      {"a large bound above its upper one",
       per_step_1(0, 2e6),
       {warning(15, "walker 1's per-step coin, lower bound of theta", "bound 2000000" + turns),
        warning(15, "walker 1's per-step coin, lower bound of theta",
                "lower bound 2000000 is above the upper bound 0 of record 16: " +
                    std::string(drawn))}},
      {"per-step bounds whose difference overflows",
       [](walk_params& p) {
         p.varying_1 = 1;
         // The difference is 1e308 - (-1e308) = 2e308, above the largest double of about 1.8e308,
         // so it becomes infinite. The bounds are in order, so there is no warning of reversal.
         // Record 17 gives two warnings, for its own size and for the pair, before record 18 gives
         // one.
         p.range1_fixed[2] = -1e308;
         p.range1_fixed[3] = 1e308;
       },
       {warning(17, "walker 1's per-step coin, lower bound of phi", "bound -1e+308" + turns),
        warning(17, "walker 1's per-step coin, lower bound of phi",
                "lower bound -1e+308 and upper bound 1e+308 of record 18 are so far apart that "
                "their difference overflows: every angle drawn between them is not a number, and "
                "so is every amplitude the coin acts on"),
        warning(18, "walker 1's per-step coin, upper bound of phi", "bound 1e+308" + turns)}},
      {"per-step bound of a coin not in use",
       [](walk_params& p) { p.range1_fixed[1] = 1e308; },
       {}},
      {"position-range bound 5e15",
       [](walk_params& p) {
         // The large bound sits in the second entry as the upper bound of theta, hence record 25
         // and "number 2 on the line".
         p.fixed_coins_1 = {{-1, {0, 1, 0, 1, 0, 1}}, {1, {0, 5e15, 0, 1, 0, 1}}};
       },
       {warning(25, "walker 1's position-range coins, upper bounds of theta",
                "bound 5e+15 (number 2 on the line)" + turns)}},
      {"walker 2's position-range bound on walker 1's line",
       [](walk_params& p) {
         p.fixed_coins_2 = {{1, {0, 5e15, 0, 1, 0, 1}}};
       },
       {}},
      // the forms of numbers
      {"N in hexadecimal",
       none,
       {warning(1, "lattice half-width", "\"0x2\" is a hexadecimal number: it is read as 2")},
       {{1, "M 0x2"}}},
      {"an amplitude as a hexadecimal float",
       none,
       {warning(7, "real part of each initial amplitude",
                "\"-0X1p-1\" (number 2 on the line) is a hexadecimal number: it is read as -0.5")},
       {{7, "v.re 1 -0X1p-1"}}},
      {"steps with a leading 0",
       none,
       {warning(2, "number of steps",
                "\"010\" begins with a 0: it is read as the decimal 10, not as an octal number")},
       {{2, "steps 010"}}},
      {"a position with a sign and a leading 0",
       [](walk_params& p) { p.N = 9; },
       {warning(5, "walker-2 position of each initial point",
                "\"+08\" (number 1 on the line) begins with a 0: it is read as the decimal 8, "
                "not as an octal number")},
       {{5, "j +08 0"}}},
      {"forms a reader expects",
       none,
       {},
       {{2, "steps 07"}, {7, "v.re 1.0 0.0"}, {8, "v.im 0 1e0"}, {10, "rate 00.0"}}},
  });
}

// A walk built in code gives the warnings its parameter text gives, but for
// those of the text's own forms, named as the walk.
TEST(ReaderChecks, AWalkBuiltInCodeWarnsAsItsParameterTextDoes) {
  const std::vector<std::function<void(walk&)>> changes = {
      [](walk&) {},
      [](walk& w) { w.different_line = static_cast<line_mode>(3); },
      [](walk& w) { w.hitting = static_cast<hitting_mode>(9); },
      [](walk& w) {
        w.walker2.coin = static_cast<coin_kind>(8);
        // Walker 2's coin code above and its range coin below count only with a line of its own,
        // so this setting brings both into the comparison.
        w.different_line = line_mode::separate;
        w.walker1.link_rate = 2;
        w.walker1.per_step_coin = true;
        // One set of bounds reaches three checks: 1e9 is beyond 1e6, it is also above its upper
        // bound 0, and the phi bounds lie 2e308 apart, which overflows.
        w.walker1.per_step_bounds = {1e9, 0, -1e308, 1e308, 0, 1};
        w.walker2.range_coins = {{0, {0, 1, 3, 2, 0, 1}}};
        w.Iv_xy = w.S_x = true;
      },
  };
  int warned = 0;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    walk w;
    changes[k](w);
    std::vector<std::string> built;
    // A walk holds its switches as plain on or off, so the codes that the warnings quote are
    // derived from the walk itself. The name passed has to be the one warnings_of reads under, and
    // the prefix is added here because the notes stream carries it while x.message does not.
    for (const walk_warning& x : walk_warnings(w, "f.txt", switch_codes_of(w)))
      built.push_back("duowalk: warning: " + x.message);
    EXPECT_EQ(built, warnings_of(parameter_text(w))) << k;
    warned += !built.empty();
  }
  // Two empty lists also compare equal, so the loop alone would pass if neither path warned. Every
  // change but the first, which alters nothing, has to produce at least one warning.
  EXPECT_EQ(warned, 3);
}

TEST(ReaderChecks, NoNotesStreamNoWarnings) {
  walk_params p;
  p.coin1 = 7;
  p.brokenlink_rate_1 = 2;
  EXPECT_NO_THROW(read_parameter_text(to_text(p), "f.txt",
                                      reader_settings{nullptr, nullptr, walk_size_check(0)}));
  // The control for the read above: the same text does have two things to warn about, the coin
  // code and the link rate, so the silent run was not silent for lack of cause.
  EXPECT_EQ(warnings_of(to_text(p)).size(), 2u);
}

// Record 62, the collision phase, may follow record 61 (after its separator
// line or right after it): one finite number, echoed; a file that goes on
// after the last record gets a warning that the rest is not read.
TEST(ReaderChecks, TheCollisionPhaseIsAnOptionalLastRecord) {
  const std::string file = to_text(walk_params{});  // ends with record 61 and its empty separator
  // Dropping the last character removes the newline that forms the empty separator, so text
  // appended to this string starts directly below the line of record 61.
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
      // A refused text gives no walk, so there is no echo, warning or round trip left to check.
      continue;
    }
    // An ASSERT, since the read below is not inside a try block: after an unexpected refusal it
    // would throw before the echo stream was closed.
    ASSERT_EQ(refusal, "") << c.name;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* echo = open_memstream(&buf, &len);
    const walk w = read_parameter_text(c.text, "f.txt", reader_settings{echo, nullptr, {}});
    std::fclose(echo);
    const std::string echoed(buf, len);
    std::free(buf);
    // Exact equality is fine here, because each phase in the table is a number that a double holds
    // without rounding.
    EXPECT_EQ(w.collision_phase, c.phase) << c.name;
    // The echo's line of the phase, in the echo's style, only where the file has the record.
    char line[64];
    // The format prints six decimals and a space before the newline, so a phase of 1.25 is looked
    // for as "collision_phase = 1.250000 " at the end of a line.
    std::snprintf(line, sizeof line, "collision_phase = %lf \n", c.phase);
    // The trailing space belongs to the label as the record writes it. The misspelt
    // "collision_phse 1" does not match, so that case expects no echo of a phase.
    const bool has_record = c.text.find("collision_phase ") != std::string::npos;
    EXPECT_EQ(echoed.find(line) != std::string::npos, has_record) << c.name;
    // The check above looks for the exact line; this one looks for the bare label, so an echo of
    // the phase in some other form is also caught when the file has no such record.
    EXPECT_EQ(echoed.find("collision_phase") != std::string::npos, has_record) << c.name;
    const std::vector<std::string> warned = warnings_of(c.text);
    if (c.warning.empty()) {
      EXPECT_TRUE(warned.empty()) << c.name;
    } else {
      // An ASSERT, because the next line indexes the first element and an empty list would have
      // none.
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
  // Most cases change one thing in a default walk. Several put the bad value in the second entry
  // of a list, as in a target list of (0, 0) and (2, 9), so that a check which looked only at the
  // first entry would be noticed.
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
         // The weight of an amplitude is its square: 1e200 squared is 1e400, beyond the largest
         // double of about 1.8e308, although each amplitude is itself an ordinary finite number.
         w.points = {{0, 0, 1, 1e200, 0.0}, {0, 0, 2, 1e200, 0.0}};
       }},
      {"no points", [](walk& w) { w.points.clear(); }},
      {"a half-width past indexing", [](walk& w) { w.N = 40000; }},
      {"a walk past memory",
       [](walk& w) {
         // A half-width of 20000 gives 40001 positions for each walker and about 1.6e9 pairs of
         // positions. Even at one byte a pair that is far above the 64 MiB cap set below.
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
         // Both paths have to settle on the same one of the two faults. The link rate is record
         // 10, so a check of the built walk that looked at the targets first would give a
         // different message from the reader.
         w.targets = {{9, 0}};
         w.walker1.link_rate = nan;
       }},
      {"codes that name nothing",
       [](walk& w) {
         // These codes are kept as they are and at most warned about, so neither path may refuse
         // them. The case guards against a check that is stricter for walks built in code than for
         // files.
         w.walker1.coin = static_cast<coin_kind>(9);
         w.different_line = static_cast<line_mode>(2);
         w.hitting = static_cast<hitting_mode>(7);
       }},
  };
  // Turns either path into a comparable string: the text of the input_error, or an empty string
  // when the call goes through.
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
    // Both calls get the same name, "walk", and the same size check, so any difference between the
    // two messages comes from the checks themselves.
    const std::string built = message([&] { check_walk(w, "walk", size); });
    const std::string read = message([&] {
      read_parameter_text(parameter_text(w), "walk", reader_settings{nullptr, nullptr, size});
    });
    EXPECT_EQ(built, read) << c.name;
    if (!built.empty()) ++refused;
  }
  // Equal messages prove little when both are empty, so the number of refusals is fixed as well:
  // 24 cases less 3 makes 21. A new case that is accepted has to raise the 3.
  EXPECT_EQ(refused, static_cast<int>(cases.size()) - 3);  // all but the valid ones
}

// The file's integers as the walk keeps them: a code that names no coin kind,
// line mode or hitting measurement is kept as it is, and only 1 turns a
// switch on (2 is off).
TEST(ReaderChecks, CodesAreKeptAndOnlyOneSwitchesOn) {
  for (const int v : {0, 1, 2}) {
    walk_params p;
    // Gives 7, 8 and 9, none of them a coin kind, so the test shows that the number itself
    // survives and is not replaced by some default.
    p.coin1 = 7 + v;
    p.different_line = v;
    // Gives 4, 5 and 6, just past the options 0 to 3.
    p.hitting = 4 + v;
    p.varying_1 = p.rf1 = v;
    p.S_x = p.S_y = p.Iv_xy = p.discord = p.E_f = p.display = v;
    const walk w = read_parameter_text(to_text(p), "f.txt", reader_settings{nullptr, nullptr, {}});
    const std::string at = "value " + std::to_string(v);
    EXPECT_EQ(code_of(w.walker1.coin), 7 + v) << at;
    EXPECT_EQ(static_cast<int>(w.different_line), v) << at;
    EXPECT_EQ(static_cast<int>(w.hitting), 4 + v) << at;
    // Each of these was written as v. The value 2 is the telling one: a plain conversion of an
    // integer to bool would make it true, while the reader has to give false.
    for (const bool on : {w.walker1.per_step_coin, w.walker1.walls, w.S_x, w.S_y, w.Iv_xy,
                          w.discord, w.E_f, w.display})
      EXPECT_EQ(on, v == 1) << at;
    // The text written back reads as the same walk.
    const walk again =
        read_parameter_text(parameter_text(w), "f.txt", reader_settings{nullptr, nullptr, {}});
    // The comparison is between texts written from the two walks, not with the text first read:
    // for v = 2 the switches are already off in w, so the 2 of the input cannot come back.
    EXPECT_EQ(parameter_text(again), parameter_text(w)) << at;
  }
}

}  // namespace
}  // namespace duowalk
