// The parameter reader: the echo and simulation of well-formed files, and the
// refusal of malformed ones with the faulty record named.
#include "io/parser.h"
#include "support/walk_from_text.h"
#include "model/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/input_error.h"
#include "support/param_file.h"
#include "topology/shift_table.h"
#include "model/lattice.h"
#include "model/state.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// What one reading leaves behind: the echo from stdout, the notes and warnings from stderr, and
// the refusal message. Tests look at error first, since an empty string there is the sign that the
// file was accepted.
struct parse_result {
  std::string out, err;
  std::string error;  // message of the input_error, empty when none
};

// Runs the parser with both output streams captured and turns an input_error into a plain result,
// so tests can compare messages as strings. The context is filled in place and belongs to the
// caller, who can still inspect it after a refusal.
parse_result parse_path(simulation& ctx, const std::string& path) {
  parse_result r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    parser(ctx, path);
  } catch (const input_error& e) {
    r.error = e.what();
    // An empty error means success to the callers, so an exception with an empty message gets a
    // placeholder; otherwise a refusal would look like an accepted file.
    if (r.error.empty()) r.error = "(empty message)";
  }
  // The captures work on the file descriptors, so text still held in the stdio buffers has to be
  // pushed out before the captured output is collected.
  std::fflush(stdout);
  std::fflush(stderr);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

// Writes text as parse_file.txt in a fresh folder and reads it into ctx.
parse_result parse_text(simulation& ctx, const std::string& text) {
  // A folder of its own keeps the file apart from other tests. Its path differs from run to run,
  // so tests that go through here match the end of the path or the text after it, not the whole
  // message.
  const std::string dir = make_temp_dir();
  const std::string path = dir + "/parse_file.txt";
  write_file(path, text);
  parse_result r = parse_path(ctx, path);
  // The file goes first because rmdir removes an empty folder only. A refused file still reaches
  // this point, since parse_path has already turned the input_error into a result.
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return r;
}

// The format must hold exactly one conversion for a double. Text beyond 127 characters would be
// cut off by snprintf, so names passed in by dump have to stay short.
std::string fmt(const char* f, double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Every value the reader stores, as text, to compare two readings.
std::string dump(simulation& c) {
  std::string s;
  // %a prints a double in hexadecimal without rounding, so two finite values give the same text
  // only when they are equal, and -0 differs from 0. Integers and sizes are converted to double on
  // the way in.
  auto put = [&s](const char* name, double v) { s += fmt(name, v) + "\n"; };
  put("N %a", c.lat.N);
  put("Edges %a", c.lat.Edges);
  put("instants %a", c.instants);
  put("Nodes1D %a", c.lat.Nodes1D);
  put("Nodes %a", c.lat.Nodes);
  put("different_line %a", static_cast<int>(c.desc.different_line));
  put("coin1 %a", code_of(c.desc.walker1.coin));
  put("coin2 %a", code_of(c.desc.walker2.coin));
  put("varying1 %a", c.desc.walker1.per_step_coin);
  put("varying2 %a", c.desc.walker2.per_step_coin);
  put("fixed_coin_1 %a", c.desc.walker1.range_coins.size());
  put("fixed_coin_2 %a", c.desc.walker2.range_coins.size());
  put("imp1 %a", c.desc.walker1.impurity_rate);
  put("imp2 %a", c.desc.walker2.impurity_rate);
  put("rf1 %a", c.desc.walker1.walls);
  put("rf2 %a", c.desc.walker2.walls);
  put("fbl_i %a", c.desc.walker1.broken_links.size());
  put("fbl_j %a", c.desc.walker2.broken_links.size());
  put("bl1 %a", c.desc.walker1.link_rate);
  put("bl2 %a", c.desc.walker2.link_rate);
  put("dim %a", c.desc.targets.size());
  put("m_options %a", static_cast<int>(c.desc.hitting));
  put("vn_x %a", c.desc.S_x);
  put("vn_y %a", c.desc.S_y);
  put("vn_m_info %a", c.desc.Iv_xy);
  put("q_discord %a", c.desc.discord);
  put("ent_form %a", c.desc.E_f);
  put("gnu %a", c.desc.display);
  // The kinds of both walkers at one position are folded into one number: walker 1's kind times
  // 100 plus walker 2's. With the kinds -1 to 5 seen in these tests, different pairs stay
  // different, for example (-1, 5) gives -95 and (5, -1) gives 499.
  for (const auto& pc : c.coins.pos_coin) put("pos_coin %a", pc[0] * 100 + pc[1]);
  for (const auto& pc : c.coins.pos_coin_altered) put("pos_coin_altered %a", pc[0] * 100 + pc[1]);
  for (const auto* table :
       {&c.coins.range1, &c.coins.range2, &c.coins.range1_fixed, &c.coins.range2_fixed}) {
    // The heading marks where a table begins even when it is empty, so the same numbers moved from
    // one table to its neighbour still change the text.
    s += "range table\n";
    for (const angle_bounds& r : *table)
      for (double v : r) put("%a", v);
  }
  for (int v : c.shifts.ib) put("ib %a", v);
  for (int v : c.shifts.jb) put("jb %a", v);
  for (const target& k : c.desc.targets) put("i_0 %a", k.i);
  for (const target& k : c.desc.targets) put("j_0 %a", k.j);
  for (int v : written_shift_cond(c.lat, c.shifts)) put("shift %a", v);
  for (const complex& a : c.s1.amp) s += fmt("%a ", a.re) + fmt("%a\n", a.im);
  return s;
}

// The echo of the worked example, written out from the record table's formats.
const char* const worked_echo =
    " M = 2 \n"
    " steps = 3 \n"
    " points = 2 \n"
    "i[0] = 0\n"
    "i[1] = 0\n"
    "j[0] = 0\n"
    "j[1] = 0\n"
    "c[0] = 1\n"
    "c[1] = 2\n"
    "v.re[0] = 1.000000\n"
    "v.re[1] = 0.000000\n"
    "v.im[0] = 0.000000\n"
    "v.im[1] = 1.000000\n"
    "different_line = 0 \n"
    "index_brokenlink_imp_1 = 0.000000 \n"
    "number of fixed broken links 1st particle = 0.000000 \n"
    "coin1 = 0.000000 \n"
    "varying_coin_each_step_1 = 0.000000 \n"
    "index_coin_imp_1 = 0.000000 \n"
    "number of fixed coins for first walker = 0.000000 \n"
    "index_brokenlink_imp_2 = 0.000000 \n"
    "number of fixed broken links 2nd particle = 0.000000 \n"
    "coin2 = 0.000000 \n"
    "varying_coin_each_step_2 = 0.000000 \n"
    "What's up 1?\n"
    "index_coin_imp_2 = 0.000000 \n"
    "number of fixed coins for second walker = 0.000000 \n"
    "normalizer = 1.414214\n"
    "prob test = 0.500000\n"
    "normalizer = 1.414214\n"
    "prob test = 1.000000\n"
    "dim = 1 \n"
    "i_0[0] = 1\n"
    "j_0[0] = -1\n"
    "m_options = 2\n"
    "vn_x = 1.000000 \n"
    "vn_y = 1.000000 \n"
    "vn_m_info = 1.000000 \n"
    "q_discord = 0.000000 \n"
    "ent_form = 1.000000 \n";

// Reads the example file from the source tree and checks it from both sides: the printed echo as
// one exact string, then the stored fields. Two points share the origin with amplitude 1 on coin 1
// and i on coin 2, so the normalizer is sqrt(2) = 1.414214 and the running total goes 0.5, then 1.
TEST(Parser, WorkedExampleEchoesEveryRecordAndPlacesTheState) {
  simulation ctx;
  const parse_result r = parse_path(ctx, DUOWALK_SOURCE_DIR "/examples/worked/parse_file.txt");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, worked_echo);
  EXPECT_EQ(r.err, "");

  // With M = 2 and 3 steps, one walker has 2 * 2 + 1 = 5 positions and the pair has 5 * 5 = 25
  // nodes. The instants are one more than the steps, as the starting state counts too.
  EXPECT_EQ(ctx.lat.N, 2);
  EXPECT_EQ(ctx.lat.Edges, 4);
  EXPECT_EQ(ctx.instants, 4);
  EXPECT_EQ(ctx.lat.Nodes1D, 5);
  EXPECT_EQ(ctx.lat.Nodes, 25);
  const double h = 1.0 / std::sqrt(2.0);
  const int origin = biject(ctx.lat, 0, 0);
  // The walk over all 25 nodes and 4 coin values also proves that nothing but the two given
  // components is set; a stray amplitude elsewhere would fail against the zero in want.
  for (int n = 0; n < ctx.lat.Nodes; ++n)
    for (int k = 0; k < 4; ++k) {
      const complex a = amplitude(ctx.s1, n, k);
      const complex want = n == origin && k == 1   ? complex{h, 0.0}
                           : n == origin && k == 2 ? complex{0.0, h}
                                                   : complex{};
      EXPECT_NEAR(a.re, want.re, 1e-15) << n << " " << k;
      EXPECT_NEAR(a.im, want.im, 1e-15) << n << " " << k;
    }
  EXPECT_NEAR(prob_test(ctx.s1), 1.0, 1e-15);
  // The table is closed into a torus: from the corner (2, 2) both walkers wrap to -2.
  EXPECT_EQ(written_shift_cond(ctx.lat, ctx.shifts)[8 * biject(ctx.lat, 2, 2)],
            biject(ctx.lat, -2, -2));
  // Without broken links each walker still gets one flag per position, here five zeros.
  EXPECT_EQ(ctx.shifts.ib, std::vector<int>(5, 0));
  EXPECT_EQ(ctx.shifts.jb, std::vector<int>(5, 0));
  // The per-position bounds tables have a row for each of the 5 positions even though no range
  // coin is listed, while the per-step tables stay empty as long as the per-step coin is off.
  EXPECT_EQ(ctx.coins.range1.size(), 5u);
  EXPECT_EQ(ctx.coins.range2.size(), 5u);
  EXPECT_TRUE(ctx.coins.range1_fixed.empty());
  EXPECT_TRUE(ctx.coins.range2_fixed.empty());
  for (const auto& pc : ctx.coins.pos_coin) EXPECT_EQ(pc, (std::array<int, 2>{0, 0}));
  ASSERT_EQ(ctx.desc.targets.size(), 1u);
  EXPECT_EQ(ctx.desc.targets[0].i, 1);
  EXPECT_EQ(ctx.desc.targets[0].j, -1);
  // The code 2 in record m_options stands for first_passage; the tests below pair 1 with one_shot
  // and 3 with first_passage_with_hitting_times.
  EXPECT_EQ(ctx.desc.hitting, hitting_mode::first_passage);
  EXPECT_EQ(ctx.desc.S_x + ctx.desc.S_y + ctx.desc.Iv_xy + ctx.desc.E_f, 4);
  EXPECT_EQ(ctx.desc.discord, 0);
  EXPECT_EQ(ctx.desc.display, 0);
}

// Fractions in integer records are cut toward zero when stored. The echo then differs by record:
// some lines print the stored integer, others the number as it stood in the file.
TEST(Parser, IntFieldsAreTruncatedTowardZeroWhileLfEchoesShowTheNumberAsRead) {
  walk_params p;
  p.points = {{0, 0, 0, 1.0, 0.0}};
  p.targets = {{0, 0}};
  simulation ctx;
  // The map replaces whole record lines by record number and leaves the rest of the valid file
  // alone. The negative entries matter most: -1.7 and -0.5 tell truncation (-1 and 0) apart from
  // rounding down (-2 and -1).
  const parse_result r = parse_text(ctx, with_records(p, {{1, "M 2.9"},
                                                          {2, "steps 3.99"},
                                                          {4, "i -1.7"},
                                                          {5, "j 1.2"},
                                                          {6, "c 2.9"},
                                                          {13, "coin1 2.9"},
                                                          {53, "i_0 -0.5"},
                                                          {55, "m_options 1.8"},
                                                          {56, "vn_x 1.5"}}));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(ctx.lat.N, 2);
  // 3.99 steps are cut to 3, and the starting instant makes 4. Rounding to the nearest integer
  // would have given 5.
  EXPECT_EQ(ctx.instants, 4);
  EXPECT_EQ(code_of(ctx.desc.walker1.coin), 2);
  EXPECT_EQ(ctx.coins.pos_coin[0][0], 2);
  ASSERT_EQ(ctx.desc.targets.size(), 1u);
  EXPECT_EQ(ctx.desc.targets[0].i, 0);
  EXPECT_EQ(ctx.desc.hitting, hitting_mode::one_shot);
  EXPECT_EQ(ctx.desc.S_x, 1);
  EXPECT_NE(r.out.find(" M = 2 \n steps = 3 \n"), std::string::npos);
  EXPECT_NE(r.out.find("i[0] = -1\nj[0] = 1\nc[0] = 2\n"), std::string::npos);
  // This line shows 2.9 although the stored kind is 2, whereas c, i_0 and m_options are echoed
  // after the cut. Changing either format alters the echo users compare against.
  EXPECT_NE(r.out.find("coin1 = 2.900000 \n"), std::string::npos);
  EXPECT_NE(r.out.find("i_0[0] = 0\n"), std::string::npos);
  EXPECT_NE(r.out.find("m_options = 1\nvn_x = 1.500000 \n"), std::string::npos);
  // -1.7 is position -1 (toward zero), not -2.
  EXPECT_DOUBLE_EQ(amplitude(ctx.s1, biject(ctx.lat, -1, 1), 2).re, 1.0);
}

// Several coin settings compete for the same positions. Reflecting ends win over range coins,
// range coins over the per-step coin, and that over the default kind, whatever else is set for the
// walker.
TEST(Parser, CoinKindPrecedenceAndRanges) {
  walk_params p;  // N = 2
  p.different_line = 1;
  p.coin1 = 1;
  p.varying_1 = 1;
  for (int m = 0; m < 6; ++m) p.range1_fixed[m] = 0.1 * (m + 1);
  // Positions run from -N to N and are stored at index position + N, so -2 lands at index 0 and 0
  // at index 2. The first of them lies on a reflecting end and so is contested.
  p.fixed_coins_1 = {{-2, {1, 2, 3, 4, 5, 6}}, {0, {-1, -2, -3, -4, -5, -6}}};
  p.rf1 = 1;
  p.coin2 = 3;
  p.fixed_coins_2 = {{1, {0.5, 0.25, 0, 0, 0, 0}}};
  p.rf2 = 2;  // not 1: no reflecting ends for walker 2
  simulation ctx;
  const parse_result r = parse_text(ctx, to_text(p));
  ASSERT_EQ(r.error, "");
  // Index 0 and 4 are the walls (-1), which hides the range coin at -2. Index 2 holds the range
  // coin (4), and the per-step coin (5) fills the other two, so coin1 = 1 is left nowhere in this
  // table.
  const int want1[5] = {-1, 5, 4, 5, -1};  // -1 over 4 over 5 over coin1
  // Walker 2 has neither walls nor a per-step coin, so its default kind 3 stands except at
  // position 1, index 3, where the range coin puts 4.
  const int want2[5] = {3, 3, 3, 4, 3};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(ctx.coins.pos_coin[k][0], want1[k]) << k;
    EXPECT_EQ(ctx.coins.pos_coin[k][1], want2[k]) << k;
    // The working table only ever received the default kinds.
    EXPECT_EQ(ctx.coins.pos_coin_altered[k][0], 1) << k;
    EXPECT_EQ(ctx.coins.pos_coin_altered[k][1], 3) << k;
  }
  EXPECT_EQ(ctx.desc.walker1.range_coins.size(), 2u);
  EXPECT_EQ(ctx.desc.walker2.range_coins.size(), 1u);
  // The bounds for position -2 are stored although a wall covers the kind there: the kind table
  // and the bounds table are filled independently.
  EXPECT_EQ(ctx.coins.range1[0], (angle_bounds{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ctx.coins.range1[2], (angle_bounds{-1, -2, -3, -4, -5, -6}));
  EXPECT_EQ(ctx.coins.range2[3], (angle_bounds{0.5, 0.25, 0, 0, 0, 0}));
  // Positions without a range coin keep a row of zeros, so a row of zeros alone does not tell
  // whether a range coin was listed.
  for (int k : {1, 3, 4}) EXPECT_EQ(ctx.coins.range1[k], angle_bounds{}) << k;
  ASSERT_EQ(ctx.coins.range1_fixed.size(), 1u);
  // The comparison is exact, and 0.1 * 3 and 0.1 * 6 are not the same doubles as 0.3 and 0.6, so
  // they are spelled as the products that were written to the file. The numbers must therefore
  // survive the trip through text unchanged.
  EXPECT_EQ(ctx.coins.range1_fixed[0], (angle_bounds{0.1, 0.2, 0.1 * 3, 0.4, 0.5, 0.1 * 6}));
  EXPECT_TRUE(ctx.coins.range2_fixed.empty());
  // Walker 1's per-step bounds are stored silently; walker 2's flag only prints the first line.
  EXPECT_EQ(r.out.find("range1_fixed"), std::string::npos);
  EXPECT_NE(r.out.find("varying_coin_each_step_2 = 0.000000 \nWhat's up 1?\nindex_coin_imp_2"),
            std::string::npos);
  EXPECT_EQ(r.out.find("What's up 2?"), std::string::npos);
}

// The mirror case for walker 2, whose per-step bounds are echoed while walker 1's are not. The
// flag also adds the second \"What's up\" line, which the previous test shows to be absent when
// the flag is 0.
TEST(Parser, PerStepCoinOfWalker2IsEchoedAndReflectingEndsOverrideRangeCoins) {
  walk_params p;
  p.different_line = 1;
  p.varying_2 = 1;
  for (int m = 0; m < 6; ++m) p.range2_fixed[m] = 0.1 * (m + 1);
  // The bounds here are all zero and the entries are out of order; a position becomes a range coin
  // by being listed, not by having nonzero bounds.
  p.fixed_coins_2 = {{2, {0, 0, 0, 0, 0, 0}}, {-1, {0, 0, 0, 0, 0, 0}}};
  p.rf2 = 1;
  simulation ctx;
  const parse_result r = parse_text(ctx, to_text(p));
  ASSERT_EQ(r.error, "");
  EXPECT_NE(r.out.find("varying_coin_each_step_2 = 1.000000 \n"
                       "What's up 1?\n"
                       "What's up 2?\n"
                       "pos_coin[0] = 5\n"
                       "range2_fixed[0][0] = 0.100000 \n"
                       "range2_fixed[0][1] = 0.200000 \n"
                       "range2_fixed[0][2] = 0.300000 \n"
                       "range2_fixed[0][3] = 0.400000 \n"
                       "range2_fixed[0][4] = 0.500000 \n"
                       "range2_fixed[0][5] = 0.600000 \n"
                       "index_coin_imp_2 = 0.000000 \n"),
            std::string::npos)
      << r.out;
  // The range coin at position 2 falls on index 4 and loses to the wall, the one at -1 keeps index
  // 1, and the per-step coin fills the middle. The echo still says pos_coin[0] = 5, while the
  // finished table has -1 at index 0.
  const int want2[5] = {-1, 4, 5, 5, -1};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(ctx.coins.pos_coin[k][1], want2[k]) << k;
    EXPECT_EQ(ctx.coins.pos_coin[k][0], 0) << k;
  }
  ASSERT_EQ(ctx.coins.range2_fixed.size(), 1u);
  // EXPECT_DOUBLE_EQ allows a few units in the last place, which is needed here because the stored
  // value is 0.1 * 6 rather than the literal 0.6.
  EXPECT_DOUBLE_EQ(ctx.coins.range2_fixed[0][5], 0.6);
}

// Broken links end up in two forms: the list as given, duplicates included, and one flag per
// position. Targets keep their order and their repeats.
TEST(Parser, LinksTargetsAndSwitchesLandWhereTheirPositionsSay) {
  walk_params p;  // N = 2
  p.broken_links_1 = {-2, 1, 1};
  p.broken_links_2 = {2};
  p.targets = {{-2, 2}, {0, 1}, {-2, 2}};
  p.hitting = 3;
  p.S_x = 0;
  p.discord = 1;
  p.display = 1;
  p.brokenlink_rate_2 = 0.125;
  simulation ctx;
  const parse_result r = parse_text(ctx, to_text(p));
  ASSERT_EQ(r.error, "");
  // The links -2, 1, 1 set index 0 and index 3. The repeated 1 leaves the flag at 1 instead of
  // counting to 2, while the list checked below still has three entries.
  EXPECT_EQ(ctx.shifts.ib, (std::vector<int>{1, 0, 0, 1, 0}));
  EXPECT_EQ(ctx.shifts.jb, (std::vector<int>{0, 0, 0, 0, 1}));
  EXPECT_EQ(ctx.desc.walker1.broken_links.size(), 3u);
  EXPECT_EQ(ctx.desc.walker2.broken_links.size(), 1u);
  EXPECT_EQ(ctx.desc.walker2.link_rate, 0.125);
  ASSERT_EQ(ctx.desc.targets.size(), 3u);
  const int want[3][2] = {{-2, 2}, {0, 1}, {-2, 2}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ctx.desc.targets[k].i, want[k][0]) << k;
    EXPECT_EQ(ctx.desc.targets[k].j, want[k][1]) << k;
  }
  EXPECT_EQ(ctx.desc.hitting, hitting_mode::first_passage_with_hitting_times);
  EXPECT_EQ(ctx.desc.S_x, 0);
  EXPECT_EQ(ctx.desc.discord, 1);
  EXPECT_EQ(ctx.desc.display, 1);
  EXPECT_NE(r.out.find("number of fixed broken links 1st particle = 3.000000 \n"
                       "fixed broken link i = -2.000000\n"
                       "fixed broken link i = 1.000000\n"
                       "fixed broken link i = 1.000000\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("fixed broken link j = 2.000000\ncoin2 = "), std::string::npos);
  // The echo prints the whole i_0 list before the j_0 list, following the two records in the file,
  // although memory holds the targets as pairs.
  EXPECT_NE(r.out.find("dim = 3 \ni_0[0] = -2\ni_0[1] = 0\ni_0[2] = -2\n"
                       "j_0[0] = 2\nj_0[1] = 1\nj_0[2] = 2\nm_options = 3\n"),
            std::string::npos);
}

// A scalar record with a label but no number is accepted and repeats the last scalar value read,
// with a note on stderr. The value is carried from record to record, so adding, moving or skipping
// a scalar read would change what later records inherit.
TEST(Parser, ScalarWithoutNumberKeepsTheValueOfTheScalarRecordBeforeIt) {
  walk_params p;
  p.broken_links_1 = {0};  // record 11 is 1, record 12 the list "0"
  simulation ctx;
  // Record 13 should inherit from record 11. Record 15 gives 0.7, records 16 to 20 are left
  // without numbers, and record 21 then has to find that 0.7 after five empty ones.
  std::map<int, std::string> edits = {{13, "coin1"}, {15, "range1_fixed 0.7"}, {21, "imp"}};
  for (int r = 16; r <= 20; ++r) edits[r] = "range1_fixed";
  const parse_result r = parse_text(ctx, with_records(p, edits));
  ASSERT_EQ(r.error, "");
  // A list does not pass through the scalar value: coin1 takes record 11's 1, not 0.
  EXPECT_EQ(code_of(ctx.desc.walker1.coin), 1);
  EXPECT_EQ(ctx.coins.pos_coin[2][0], 1);
  EXPECT_NE(r.out.find("coin1 = 1.000000 \n"), std::string::npos);
  // The discarded per-step bounds still carry their value on to record 21.
  EXPECT_DOUBLE_EQ(ctx.desc.walker1.impurity_rate, 0.7);
  EXPECT_NE(r.err.find("record 13 (coin kind of walker 1 at every position)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("keeps the value 1 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("record 21 (coin impurity rate, walker 1)"), std::string::npos);
  EXPECT_NE(r.err.find("keeps the value 0.7 "), std::string::npos);
  for (int q = 16; q <= 20; ++q)  // discarded bounds are not noted
    EXPECT_EQ(r.err.find("record " + std::to_string(q) + " ("), std::string::npos) << q;
  // Two lines in total, for records 13 and 21; this catches a note for a record that the checks
  // above do not look for by name.
  EXPECT_EQ(split_lines(r.err).size(), 2u) << r.err;

  // When the bounds are used, a bound without number repeats the one before and is noted.
  walk_params q;
  // With the per-step coin on, the same bounds are stored, so leaving one out now matters: record
  // 16 takes 0.3 from record 15, ends up at index 1 of the bounds, and is reported.
  q.varying_1 = 1;
  simulation ctx2;
  const parse_result r2 =
      parse_text(ctx2, with_records(q, {{15, "range1_fixed 0.3"}, {16, "range1_fixed"}}));
  ASSERT_EQ(r2.error, "");
  EXPECT_EQ(ctx2.coins.range1_fixed[0][1], 0.3);
  EXPECT_NE(r2.err.find("record 16 (walker 1's per-step coin, upper bound of theta)"),
            std::string::npos);
}

// Zero points is a valid count and gives a state of total probability 0. That differs from points
// whose amplitudes are zero, which the malformed cases below expect to be refused.
TEST(Parser, NoInitialPointsLeavesTheStateEmptyAndPrintsNoNormalizer) {
  walk_params p;
  p.points = {};
  simulation ctx;
  const parse_result r = parse_text(ctx, to_text(p));
  ASSERT_EQ(r.error, "");
  // No list lines may appear between the point count and the next record: an empty list is read
  // but echoes nothing.
  EXPECT_NE(r.out.find(" points = 0 \ndifferent_line = 0 \n"), std::string::npos);
  EXPECT_EQ(r.out.find("normalizer"), std::string::npos);
  EXPECT_EQ(r.out.find("prob test"), std::string::npos);
  EXPECT_EQ(prob_test(ctx.s1), 0.0);
}

// The normalizer is the root of the summed weight, sqrt(7) = 2.645751, and is the same on each
// line, so the weight has to be known before the first line is printed. The running total then
// goes 1/7, 3/7, 7/7. The last two points share a node but not a coin, so neither replaces the
// other.
TEST(Parser, EveryPointCountsInTheNormalizerAndTheRunningTotal) {
  walk_params p;
  p.points = {{0, 0, 0, 1, 0}, {1, -1, 3, 1, 1}, {1, -1, 2, 0, 2}};  // weight 1 + 2 + 4 = 7
  simulation ctx;
  const parse_result r = parse_text(ctx, to_text(p));
  ASSERT_EQ(r.error, "");
  EXPECT_NE(r.out.find("normalizer = 2.645751\nprob test = 0.142857\n"
                       "normalizer = 2.645751\nprob test = 0.428571\n"
                       "normalizer = 2.645751\nprob test = 1.000000\n"),
            std::string::npos)
      << r.out;
  const complex a = amplitude(ctx.s1, biject(ctx.lat, 1, -1), 2);
  EXPECT_DOUBLE_EQ(a.re, 0.0);
  EXPECT_DOUBLE_EQ(a.im, 2.0 / std::sqrt(7.0));
  EXPECT_NEAR(prob_test(ctx.s1), 1.0, 1e-15);
}

TEST(Parser, ManyPointsOnALargeLatticeGiveTheRunningTotal) {
  // 2000 points over a 81 x 81 lattice, each on a node and coin of its own.
  walk_params p;
  p.N = 40;
  p.points.clear();
  double weight = 0.0;
  for (int k = 0; k < 2000; ++k) {
    // The first coordinate cycles through -40 to 40 and the second rises by 3 after every 81
    // points, reaching 24 * 3 - 40 = 32 at most. So no node repeats and none leaves the lattice,
    // and the real part is at least 1, so each point carries weight.
    const testing::file_point q{k % 81 - 40, (k / 81) * 3 - 40, (k * 7) % 4, 1.0 + k % 3,
                                0.5 * (k % 2)};
    p.points.push_back(q);
    weight += q.re * q.re + q.im * q.im;
  }
  simulation ctx;
  const parse_result r = parse_text(ctx, to_text(p));
  ASSERT_EQ(r.error, "");
  std::vector<double> printed;
  // The prefix \"prob test = \" is 12 characters long, so atof starts right at the number.
  for (const std::string& line : split_lines(r.out))
    if (line.rfind("prob test = ", 0) == 0) printed.push_back(std::atof(line.c_str() + 12));
  ASSERT_EQ(printed.size(), 2000u);
  // The expected total is summed in file order, as the printed lines are cumulative and a
  // different order would give different intermediate values.
  double total = 0.0;
  for (int k = 0; k < 2000; ++k) {
    const testing::file_point& q = p.points[k];
    total += (q.re * q.re + q.im * q.im) / weight;
    // Six printed decimals can be off by 0.5e-6 from rounding alone; the tolerance leaves room for
    // that and a little more.
    ASSERT_NEAR(printed[k], total, 1.5e-6) << k;
  }
  EXPECT_NEAR(prob_test(ctx.s1), total, 1e-12);
  EXPECT_NEAR(total, 1.0, 1e-12);
}

// ---- malformed files ----

struct fault_case {
  const char* name;
  std::function<void(std::vector<std::string>&)> edit;  // on the lines of the good file
  int record;
  const char* says;  // part of the fault's text
};

TEST(Parser, MalformedFilesAreRefusedNamingTheRecord) {
  // The lists get at least one entry, so that list records of both walkers can be broken by giving
  // them a wrong number or a wrong count.
  walk_params good;  // N = 2, two points, one target
  good.broken_links_1 = {0};
  good.fixed_coins_1 = {{1, {0, 1, 0, 1, 0, 1}}};
  good.broken_links_2 = {0};
  good.fixed_coins_2 = {{-1, {0, 1, 0, 1, 0, 1}}};
  good.different_line = 1;
  // Builds an edit that replaces the line of record r. It captures r and the pointer by value,
  // because the edit runs later, after this call has returned.
  auto set = [](int r, const char* line) {
    return [r, line](std::vector<std::string>& l) { l[line_of(r)] = line; };
  };
  // The good file alternates records and separators, so record r sits at index 2(r - 1) and 61
  // records make 122 lines. Cutting it to 60 lines leaves 30 records and blames record 31; erasing
  // index 9 removes the separator after record 5; inserting a blank at index 10 puts it where
  // record 6 belongs. Some faults show up later than the edit: a huge count in record 3 is noticed
  // at record 4, when the list turns out too short.
  const fault_case cases[] = {
      {"empty file", [](auto& l) { l.clear(); }, 1, "only 0 of the 61"},
      {"truncated", [](auto& l) { l.resize(60); }, 31, "only 30 of the 61"},
      {"last record missing", [](auto& l) { l.resize(120); }, 61, "only 60 of the 61"},
      {"missing separator", [](auto& l) { l.erase(l.begin() + 9); }, 5, "separator line after"},
      {"extra separator", [](auto& l) { l.insert(l.begin() + 10, ""); }, 6, "empty line"},
      {"blank line as record", [](auto& l) { l[line_of(40)] = " \t "; }, 40, "empty line"},
      {"separator holding two words", [](auto& l) { l[line_of(20) + 1] = "x 1"; }, 20,
       "found \"x 1\""},
      {"no label", set(13, " 0"), 13, "must begin with a label"},
      {"word for number", set(7, "v.re 1 x"), 7, "\"x\" is not a number"},
      {"two points in one", set(10, "rate 1.2.3"), 10, "\"1.2.3\" is not a number"},
      {"trailing garbage", set(42, "rate 0.5abc"), 42, "\"0.5abc\" is not a number"},
      {"inf", set(10, "rate inf"), 10, "not a finite number"},
      {"NUL byte inside a number", [](auto& l) { l[line_of(10)] = std::string("rate 0\0.5", 9); },
       10, "\"0?.5\" is not a number"},
      {"control bytes in a word", set(21, "imp 1\x01\x1b[2J"), 21, "\"1??[2J\" is not a number"},
      {"very long word", [](auto& l) { l[line_of(42)] = "rate " + std::string(100000, '7') + "x"; },
       42, "\"777777777777777777777777777777777777777777777777777777777777...\" is not a number"},
      {"very long infinite number",
       [](auto& l) { l[line_of(31)] = "rate " + std::string(400, '9'); }, 31,
       "...\" is not a finite number"},
      {"very long separator", [](auto& l) { l[line_of(12) + 1] = "a " + std::string(5000, 'b'); },
       12, "found \"a bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...\"; is the"},
      {"nan", set(56, "vn_x nan"), 56, "not a finite number"},
      {"overflow", set(31, "rate 1e999"), 31, "not a finite number"},
      {"first record empty", set(1, "M"), 1, "found none"},
      {"two numbers in a scalar", set(9, "different_line 0 1"), 9, "found 2"},
      {"list too long", set(4, "i 0 0 0"), 4,
       "expected 2 numbers (the count given by record 3), found 3"},
      {"list too short", set(5, "j 0"), 5, "found 1"},
      {"huge count", set(3, "points 1e9"), 4, "expected 1000000000 numbers"},
      {"bounds list too long", set(26, "range 0 0"), 26, "(the count given by record 22), found 2"},
      {"target list short", set(54, "j_0"), 54, "(the count given by record 52), found 0"},
      {"negative N", set(1, "M -1"), 1, "negative"},
      {"negative steps", set(2, "steps -3"), 2, "negative"},
      {"negative points", set(3, "points -2"), 3, "negative"},
      {"negative links", set(11, "n -1"), 11, "negative"},
      {"negative coins 2", set(43, "n -1"), 43, "negative"},
      {"negative targets", set(52, "dim -1"), 52, "negative"},
      {"int overflow", set(13, "coin1 3e9"), 13, "does not fit an int"},
      {"int overflow in a list", set(4, "i 0 -1e20"), 4, "(number 2 on the line) does not fit"},
      {"steps plus one", set(2, "steps 2147483647"), 2, "too large"},
      {"lattice too large", set(1, "M 100000"), 1, ""},
      // (2N + 1)^2 of these N overflows 64-bit arithmetic; the bound is checked on N itself.
      {"N at int limit", set(1, "M 2147483647"), 1, "at most 23169"},
      {"N past the node limit", set(1, "M 23170"), 1, "at most 23169"},
      {"point beyond N", set(4, "i 3 0"), 4, "value 3 (number 1 on the line) is outside -2..2"},
      {"point below -N", set(5, "j 0 -3"), 5, "outside -2..2"},
      {"broken link outside", set(12, "b 3 "), 12, "outside -2..2"},
      {"broken link 2 outside", set(33, "b -3"), 33, "outside -2..2"},
      {"range coin outside", set(23, "p 3"), 23, "outside -2..2"},
      {"range coin 2 outside", set(44, "p -7"), 44, "outside -2..2"},
      {"target outside", set(53, "i_0 3"), 53, "outside -2..2"},
      {"target 2 outside", set(54, "j_0 -3"), 54, "outside -2..2"},
      {"coin index 4", set(6, "c 1 4"), 6, "value 4 (number 2 on the line) is outside 0..3"},
      {"coin index -1", set(6, "c -1 2"), 6, "outside 0..3"},
      {"zero amplitudes",
       [](auto& l) {
         // Both parts have to be zeroed, and -0 counts as zero. The fault belongs to record 8
         // because the weight is known only once the imaginary parts are read; the huge real parts
         // in the next case are blamed on record 8 for the same reason.
         l[line_of(7)] = "re 0 0";
         l[line_of(8)] = "im 0 -0";
       },
       8, "no weight"},
      {"huge amplitudes", set(7, "re 1e200 1e200"), 8, "overflows"},
  };
  for (const fault_case& c : cases) {
    // Each case starts again from the good text, so edits do not add up and a message can be
    // traced to a single fault.
    std::vector<std::string> lines = split_lines(to_text(good));
    c.edit(lines);
    simulation ctx;
    const parse_result r = parse_text(ctx, join_lines(lines));
    // The number and the meaning are checked as one string, so a message with the right number but
    // the wrong description fails too.
    const std::string head =
        "record " + std::to_string(c.record) + " (" + record_meaning(c.record) + ")";
    EXPECT_NE(r.error.find(head), std::string::npos) << c.name << ": " << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.name << ": " << r.error;
    EXPECT_NE(r.error.find("parse_file.txt: "), std::string::npos) << c.name << ": " << r.error;
    // The message has to stay on one line even when the file holds control bytes or words of
    // thousands of characters, which the cases above expect to be masked and shortened.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name << ": one line";
  }
}

// The size is worked out from records 1 and 2 and compared with the cap before the state is
// allocated. A cap of one byte refuses even N = 0, and N = 23169 is the largest half-width whose
// node count, 46339 squared = 2147302921, still fits an int.
TEST(Parser, MemoryCapRefusesContextsLargerThanItBeforeAllocating) {
  struct cap_case {
    int N;
    std::uint64_t cap;    // 0: the machine's memory
    const char* refusal;  // empty when the simulation fits
  };
  // N = 40 is an 81 x 81 lattice of about 2 MB; N = 23169, the largest int-indexable
  // lattice, needs hundreds of GiB.
  const cap_case cases[] = {{40, 0, ""},
                            {40, 64ull << 20, ""},
                            {40, 1ull << 20, "the allowed maximum is 1.0 MiB"},
                            {0, 1, "the allowed maximum is"},
                            {23169, 0, "this machine has"}};
  for (const cap_case& c : cases) {
    walk_params p;
    p.N = c.N;
    p.points = {{0, 0, 0, 1.0, 0.0}};
    p.targets = {};
    simulation ctx;
    // The cap must be set before the reading, because the parser checks it while filling this same
    // context.
    ctx.options.max_bytes = c.cap;
    const parse_result r = parse_text(ctx, to_text(p));
    if (*c.refusal == '\0') {
      EXPECT_EQ(r.error, "") << c.N << " " << c.cap;
      EXPECT_EQ(ctx.lat.Nodes, (2 * c.N + 1) * (2 * c.N + 1));
    } else {
      EXPECT_NE(r.error.find("records 1 and 2 (lattice half-width, number of steps): N = " +
                             std::to_string(c.N) + " with 3 steps needs "),
                std::string::npos)
          << r.error;
      // The machine's own limit is whichever of its limits is tightest.
      const bool machine = std::string(c.refusal) == "this machine has";
      const bool named =
          r.error.find(c.refusal) != std::string::npos ||
          (machine && (r.error.find("the cgroup memory limit is") != std::string::npos ||
                       r.error.find("(ulimit -") != std::string::npos));
      EXPECT_TRUE(named) << r.error;
      // An empty amplitude array shows that the refusal came before the state was given its
      // memory.
      EXPECT_TRUE(ctx.s1.amp.empty());
    }
  }
}

// Reading from a string must give the same echo and the same stored values as reading a file with
// that text, with the supplied name taking the place of the path in messages.
TEST(Parser, TextInMemoryReadsAsTheFileAndNamesItInMessages) {
  walk_params p;
  p.broken_links_1 = {1};
  p.targets = {{2, -2}, {0, 0}};
  const std::string text = to_text(p);
  simulation from_file;
  const parse_result want = parse_text(from_file, text);
  ASSERT_EQ(want.error, "");

  simulation in_memory;
  ::testing::internal::CaptureStdout();
  // The qualified name picks the support function, which takes a text and a name for it, rather
  // than the helper above that goes through a temporary file.
  duowalk::testing::parse_text(in_memory, text, "given.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), want.out);
  EXPECT_EQ(dump(in_memory), dump(from_file));

  simulation bad;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    // Half of the text ends long before record 61, so it has to be refused. If it were not,
    // ADD_FAILURE records that without leaving the test, and the two captures below are still
    // closed.
    duowalk::testing::parse_text(bad, text.substr(0, text.size() / 2), "given.txt");
    ADD_FAILURE() << "half a file was accepted";
  } catch (const input_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("given.txt: record ", 0), 0u) << e.what();
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
}

// Amplitudes so small that their squares are subnormal, or underflow to zero,
// must still give a state of total probability 1 with the given ratios.
TEST(Parser, TinyAmplitudesAreNormalisedWithoutLossInTheirSquares) {
  // The names say what happens to the squares. For 3.3e-162 the square is about 1.09e-323, or 2.2
  // times the smallest subnormal, and is rounded to 2 times; for 1e-170 it is plainly 0. Dividing
  // by a root of such squares would give a wrong or infinite amplitude.
  struct tiny_case {
    const char* name;
    std::vector<testing::file_point> points;
  };
  const tiny_case cases[] = {
      {"square rounded down as a subnormal", {{0, 0, 0, 3.3e-162, 0}}},
      {"square underflows to zero", {{0, 0, 0, 1e-170, 0}}},
      {"smallest subnormals",
       {{0, 0, 0, 4.9406564584124654e-324, 0}, {1, 0, 1, 0, -9.8813129168249309e-324}}},
      {"mixed tiny parts", {{0, 0, 0, 2e-200, -3e-200}, {-1, 1, 3, 1e-199, 0}}},
      {"just under the plain range", {{2, 2, 2, 0x1p-451, 0x1p-452}}},
  };
  for (const tiny_case& c : cases) {
    walk_params p;
    p.points = c.points;
    simulation ctx;
    const parse_result r = parse_text(ctx, to_text(p));
    ASSERT_EQ(r.error, "") << c.name;
    EXPECT_NEAR(prob_test(ctx.s1), 1.0, 1e-14) << c.name;
    // Each amplitude over the first nonzero part keeps the ratio of the file's numbers.
    const testing::file_point& q0 = c.points[0];
    // The ratios are taken against one nonzero part of the first point, which cancels the
    // normalizer and so needs no exact value for it. In the case of the smallest subnormals the
    // second point's imaginary part must come out as -2 times the reference.
    const double ref = q0.re != 0 ? q0.re : q0.im;
    const complex a0 = amplitude(ctx.s1, biject(ctx.lat, q0.i, q0.j), q0.c);
    const double ref_amp = q0.re != 0 ? a0.re : a0.im;
    for (const testing::file_point& q : c.points) {
      const complex a = amplitude(ctx.s1, biject(ctx.lat, q.i, q.j), q.c);
      EXPECT_NEAR(a.re / ref_amp, q.re / ref, 1e-12) << c.name;
      EXPECT_NEAR(a.im / ref_amp, q.im / ref, 1e-12) << c.name;
    }
    // Six decimals cannot show a normalizer this small, so the echo reads zero although the state
    // itself is properly normalised.
    EXPECT_NE(r.out.find("normalizer = 0.000000\n"), std::string::npos) << c.name;
  }
}

TEST(Parser, MissingOrUnreadableFileIsNamed) {
  const std::string dir = make_temp_dir();
  // The folder is freshly made and holds no parse_file.txt, so the first path does not exist and
  // the second exists but is not a file. Both must be named in the message, with nothing echoed
  // before the refusal.
  for (const std::string& path : {dir + "/parse_file.txt", dir}) {
    simulation ctx;
    const parse_result r = parse_path(ctx, path);
    EXPECT_NE(r.error.find(path + ": cannot read the parameter file"), std::string::npos)
        << r.error;
    EXPECT_EQ(r.out, "");
  }
  rmdir(dir.c_str());
}

TEST(Parser, EndlessOrHugeInputIsRefusedInsteadOfFillingTheMemory) {
  // A device is not read at all; a regular file beyond 64 MiB (here a sparse
  // one, which costs no disk) is refused once that much is read.
  const std::string dir = make_temp_dir();
  const std::string huge = dir + "/huge.txt";
  write_file(huge, "");
  // One byte past 64 MiB is the smallest size that must be refused. truncate needs an existing
  // file, which the empty write above provides.
  ASSERT_EQ(truncate(huge.c_str(), (std::int64_t{64} << 20) + 1), 0);
  const std::pair<std::string, const char*> cases[] = {
      {"/dev/zero", "it is a character device, not a regular file"},
      {huge, "it is larger than 64 MiB"}};
  for (const auto& [path, reason] : cases) {
    simulation ctx;
    const parse_result r = parse_path(ctx, path);
    // The whole message is compared, so the path, the fixed wording and the reason in brackets all
    // have to match.
    EXPECT_EQ(r.error, path + ": cannot read the parameter file (" + reason + ")");
    EXPECT_EQ(r.out, "");
  }
  std::remove(huge.c_str());
  rmdir(dir.c_str());
}

TEST(Parser, PathThatIsNotARegularFileIsRefusedNamingWhatItIs) {
  const std::string dir = make_temp_dir();
  const std::string fifo = dir + "/fifo";
  // Opening a FIFO for reading normally blocks until some process opens it for writing. None does
  // here, so a parser that opened it the usual way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, const char*> cases[] = {
      {dir, "it is a folder, not a regular file"},
      {"/dev/null", "it is a character device, not a regular file"},
      {fifo, "it is a FIFO, not a regular file"},  // opened without waiting for a writer
      {dir + "/missing", "No such file or directory"}};
  for (const auto& [path, reason] : cases) {
    simulation ctx;
    const parse_result r = parse_path(ctx, path);
    EXPECT_EQ(r.error, path + ": cannot read the parameter file (" + reason + ")");
    EXPECT_EQ(r.out, "");
  }
  // The FIFO has to be removed before the folder, which rmdir would otherwise leave in place.
  std::remove(fifo.c_str());
  rmdir(dir.c_str());
}

// ---- layouts that must read the same as the plain file ----

TEST(Parser, LineEndsBlanksSeparatorWordsAndTheEndOfFileDoNotChangeTheReading) {
  // The file uses negative and fractional numbers, lists of several entries and a per-step coin,
  // so a layout that made the reader lose or shift a number would show in the dump.
  walk_params p;
  p.N = 3;
  p.points = {{1, -2, 3, 0.25, -1.5}, {-3, 3, 0, 2, 0}};
  p.broken_links_1 = {-1, 2};
  p.fixed_coins_2 = {{0, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}};
  p.different_line = 1;
  p.varying_1 = 1;
  for (int m = 0; m < 6; ++m) p.range1_fixed[m] = m;
  p.rf1 = 1;
  p.targets = {{2, -2}, {0, 0}};
  const std::string clean = to_text(p);
  simulation base;
  const parse_result want = parse_text(base, clean);
  ASSERT_EQ(want.error, "");

  using edit_fn = std::function<std::string(std::vector<std::string>)>;
  // A layout takes the lines by value and returns the finished text, which lets it control the
  // line ends and the end of the file as well as the lines.
  struct layout {
    const char* name;
    edit_fn edit;
    // What the notes stream says of it: what follows the last record is not
    // read, and is named ("" for a layout that says nothing).
    std::string warned = "";
  };
  // The text starts at the file name because the folder before it changes with each reading; the
  // line number and the quoted words are added by each layout.
  const std::string unread =
      "/parse_file.txt: record 61 (switch: gnuplot display): the file goes on after the last "
      "record ";
  const layout layouts[] = {
      {"CRLF",
       [](auto l) {
         std::string t;
         for (auto& s : l) t += s + "\r\n";
         return t;
       }},
      {"trailing blanks and tabs",
       [](auto l) {
         // Even indices are the records and odd ones the separators, so a step of 2 changes the
         // record lines only.
         for (std::size_t i = 0; i < l.size(); i += 2) l[i] += " \t ";
         return join_lines(l);
       }},
      {"tabs and runs of blanks between numbers",
       [](auto l) {
         // The blank is replaced by two characters, a tab and a blank. The c++ together with the
         // loop's own ++c steps over both; without it the new blank would be found again and the
         // line would grow without end.
         for (std::size_t i = 0; i < l.size(); i += 2)
           for (std::size_t c = 0; c < l[i].size(); ++c)
             if (l[i][c] == ' ') l[i].replace(c++, 1, "\t ");
         return join_lines(l);
       }},
      {"one-word separators",
       [](auto l) {
         for (std::size_t i = 1; i < l.size(); i += 2) l[i] = "note_" + std::to_string(i);
         return join_lines(l);
       }},
      {"last record at end of file without line feed",
       [](auto l) {
         // 121 lines end with record 61 at index 120 and drop the separator after it. pop_back
         // then removes the final line feed, so the last number is ended by the end of the file.
         l.resize(121);
         std::string t = join_lines(l);
         t.pop_back();
         return t;
       }},
      {"last separator at end of file without line feed",
       [](auto l) {
         l[121] = "end";
         std::string t = join_lines(l);
         t.pop_back();
         return t;
       }},
      {"text after the last record",
       [](auto l) {
         l.push_back("anything at all 1 2 3");
         l.push_back("");
         l.push_back("x");
         return join_lines(l);
       },
       unread + "(line 123: \"anything at all 1 2 3\"); nothing after it is read\n"},
      {"text right after the last record line",
       [](auto l) {
         // This is the line after the last record, where a separator stands. A single word there
         // passes silently in the layout above, while several words count as text that goes on
         // after the last record.
         l[121] = "more words here";
         return join_lines(l);
       },
       unread + "(line 122: \"more words here\"); nothing after it is read\n"},
      {"empty lines after the last record",
       [](auto l) {
         // Blank lines at the end hold nothing that could have been meant as input, so no warning
         // is expected.
         l.push_back("");
         l.push_back("   ");
         return join_lines(l);
       }},
  };
  for (const auto& [name, edit, warned] : layouts) {
    simulation ctx;
    const parse_result got = parse_text(ctx, edit(split_lines(clean)));
    ASSERT_EQ(got.error, "") << name;
    EXPECT_EQ(got.out, want.out) << name;
    if (warned.empty()) {
      EXPECT_EQ(got.err, "") << name;
    } else {  // one warning line, naming the file of the temporary folder
      EXPECT_EQ(got.err.rfind("duowalk: warning: /", 0), 0u) << name;
      EXPECT_NE(got.err.find(warned), std::string::npos) << got.err;
      // The first line feed found is also the last character, so the warning is exactly one line.
      EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
    }
    EXPECT_EQ(dump(ctx), dump(base)) << name;
  }
  // The reading is the one asked for, not merely stable.
  EXPECT_EQ(base.coins.pos_coin[0][0], -1);
  // With N = 3, index 1 is position -2: no wall, so walker 1 has its per-step kind 5. Index 3 is
  // position 0, where walker 2's range coin gives 4.
  EXPECT_EQ(base.coins.pos_coin[1][0], 5);
  EXPECT_EQ(base.coins.pos_coin[3][1], 4);
  EXPECT_EQ(base.coins.range1_fixed[0], (angle_bounds{0, 1, 2, 3, 4, 5}));
  // The links -1 and 2 are stored at -1 + 3 = 2 and 2 + 3 = 5.
  EXPECT_EQ(base.shifts.ib, (std::vector<int>{0, 0, 1, 0, 0, 1, 0}));
  // The sum takes the first point's 0.25 and -1.5 and the second point's 2, giving the root of
  // 6.3125. Both points are divided by it, so their signs and proportions stay as in the file.
  const double norm = std::sqrt(0.25 * 0.25 + 2 * 2 + 1.5 * 1.5);
  EXPECT_DOUBLE_EQ(amplitude(base.s1, biject(base.lat, 1, -2), 3).im, -1.5 / norm);
  EXPECT_DOUBLE_EQ(amplitude(base.s1, biject(base.lat, -3, 3), 0).re, 2 / norm);
}

}  // namespace
}  // namespace duowalk
