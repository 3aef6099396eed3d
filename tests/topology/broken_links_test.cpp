#include "topology/broken_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "coins/coin_catalogue.h"
#include "support/lattice_fixture.h"
#include "topology/shift_table.h"
#include "model/lattice.h"
#include "literal/topology.h"

namespace duowalk {
namespace {

using testing::is_slot_permutation;
using testing::new_lattice;
using testing::rand_draws_used;

int cyclic(int x, int N) {
  const int L = 2 * N + 1;
  return ((x + N) % L + L) % L - N;
}

struct slot {
  int i, j, coin;
};

slot destination(const simulation& ctx, int i, int j, int k) {
  const int* row = shift_row(ctx.shifts.shift_cond_altered, biject(ctx.lat, i, j));
  int p[2];
  bijinv(ctx.lat, p, row[2 * k]);
  return {p[0], p[1], row[2 * k + 1]};
}

void expect_destination(const simulation& ctx, int i, int j, int k, slot want) {
  const slot got = destination(ctx, i, j, k);
  EXPECT_EQ(got.i, want.i) << "(" << i << ", " << j << ") component " << k;
  EXPECT_EQ(got.j, want.j) << "(" << i << ", " << j << ") component " << k;
  EXPECT_EQ(got.coin, want.coin) << "(" << i << ", " << j << ") component " << k;
}

// Physical picture of a wall: a walker whose move would cross one of its
// broken links stays put with its coin component flipped; otherwise it steps
// around its cycle. Valid while no two broken links of one walker share a site.
slot wall_model(int N, int i, int j, int k, const std::set<int>& links1,
                const std::set<int>& links2) {
  slot s{i, j, k};
  const int d1 = move_w1[k], d2 = move_w2[k];
  if (links1.count(d1 > 0 ? i : i - 1))
    s.coin ^= 2;
  else
    s.i = cyclic(i + d1, N);
  if (links2.count(d2 > 0 ? j : j - 1))
    s.coin ^= 1;
  else
    s.j = cyclic(j + d2, N);
  return s;
}

void refresh_and_break(simulation& ctx) {
  copy_shift_cond(ctx.lat, ctx.shifts);
  link_impurities(ctx.lat, ctx.desc, ctx.shifts, ctx.coins, ctx.rng);
}

TEST(BrokenLinks, WalkerOneLinkZeroOneOfTheHalfWidthTwoLattice) {
  auto ctx = new_lattice(2);
  copy_shift_cond(ctx->lat, ctx->shifts);
  broken_link_1st_walker(ctx->lat, ctx->shifts, 0, 0, 0);
  const slot at00[4] = {{0, 1, 2}, {0, -1, 3}, {-1, 1, 2}, {-1, -1, 3}};
  const slot at10[4] = {{2, 1, 0}, {2, -1, 1}, {1, 1, 0}, {1, -1, 1}};
  for (int k = 0; k < 4; ++k) {
    expect_destination(*ctx, 0, 0, k, at00[k]);
    expect_destination(*ctx, 1, 0, k, at10[k]);
  }
  EXPECT_TRUE(is_slot_permutation(*ctx, ctx->shifts.shift_cond_altered));
}

TEST(BrokenLinks, WalkerTwoLinkKeepsWalkerOnesClosingMove) {
  auto ctx = new_lattice(2);
  copy_shift_cond(ctx->lat, ctx->shifts);
  broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, 0, 0);
  expect_destination(*ctx, -2, 0, 2, {2, 0, 3});
  expect_destination(*ctx, -2, 1, 1, {-1, 1, 0});
  EXPECT_TRUE(is_slot_permutation(*ctx, ctx->shifts.shift_cond_altered));
}

TEST(BrokenLinks, SharedLineMarkBlocksBothWalkers) {
  auto ctx = new_lattice(2);
  ctx->desc.different_line = line_mode::shared;
  ctx->shifts.ib[0 + ctx->lat.N] = 1;
  refresh_and_break(*ctx);
  expect_destination(*ctx, 0, 0, 0, {0, 0, 3});
  expect_destination(*ctx, 0, 0, 1, {0, -1, 3});
  expect_destination(*ctx, 0, 0, 2, {-1, 0, 3});
  EXPECT_TRUE(ctx->shifts.shift_is_permutation);
  EXPECT_TRUE(is_slot_permutation(*ctx, ctx->shifts.shift_cond_altered));
}

// Random sets of links, no two of one walker meeting at a site: the whole
// working table must be the wall picture, and a permutation.
TEST(BrokenLinks, NonAdjacentLinksMatchTheWallPicture) {
  std::srand(11);
  for (int trial = 0; trial < 40; ++trial) {
    const int N = 2 + trial % 5;
    const int shared = trial % 2 == 0;
    auto ctx = new_lattice(N);
    ctx->desc.different_line = shared ? line_mode::shared : line_mode::separate;
    std::set<int> links1, links2;
    auto pick = [&](std::set<int>& links, std::vector<int>& marks) {
      for (int a = 1 - N; a <= N - 2; ++a)
        if (!links.count(a - 1) && std::rand() % 2 == 0) {
          links.insert(a);
          marks[a + N] = 1;
        }
    };
    pick(links1, ctx->shifts.ib);
    if (shared)
      links2 = links1;
    else
      pick(links2, ctx->shifts.jb);
    ctx->rng.seed(100 + trial);
    refresh_and_break(*ctx);
    for (int i = -N; i <= N; ++i)
      for (int j = -N; j <= N; ++j)
        for (int k = 0; k < 4; ++k) {
          const slot want = wall_model(N, i, j, k, links1, links2);
          const slot got = destination(*ctx, i, j, k);
          ASSERT_TRUE(got.i == want.i && got.j == want.j && got.coin == want.coin)
              << "trial " << trial << " N " << N << " (" << i << ", " << j << ") component " << k
              << ": got (" << got.i << ", " << got.j << ") coin " << got.coin;
        }
    EXPECT_TRUE(ctx->shifts.shift_is_permutation) << "trial " << trial;
    EXPECT_TRUE(is_slot_permutation(*ctx, ctx->shifts.shift_cond_altered)) << "trial " << trial;
  }
}

// Links a - 1 | a and a | a + 1 of walker 1 both broken: at every node (a, j)
// walker 1 is boxed in, two components share each destination slot.
TEST(BrokenLinks, TwoLinksSharingASiteBoxTheWalkerIn) {
  const int N = 3, a = 0;
  auto ctx = new_lattice(N);
  ctx->desc.different_line = line_mode::separate;
  ctx->shifts.ib[a - 1 + N] = 1;
  ctx->shifts.ib[a + N] = 1;
  refresh_and_break(*ctx);
  for (int j = -N; j <= N; ++j) {
    for (int k : {0, 2}) expect_destination(*ctx, a, j, k, {a, cyclic(j + 1, N), 2});
    for (int k : {1, 3}) expect_destination(*ctx, a, j, k, {a, cyclic(j - 1, N), 3});
  }
  for (int n = 0; n < ctx->lat.Nodes; ++n)
    for (int k = 0; k < 4; ++k) {
      const int* row = shift_row(ctx->shifts.shift_cond_altered, n);
      int p[2];
      bijinv(ctx->lat, p, row[2 * k]);
      if (p[0] == a) {
        EXPECT_GE(row[2 * k + 1], 2) << "node " << n << " component " << k;
      }
    }
  EXPECT_FALSE(ctx->shifts.shift_is_permutation);
  EXPECT_FALSE(is_slot_permutation(*ctx, ctx->shifts.shift_cond_altered));
}

// The flag against a direct check of the table, for random marks of any
// pattern on shared and separate lines.
TEST(BrokenLinks, PermutationFlagAgreesWithTheTable) {
  std::srand(5);
  int seen_false = 0, seen_true = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int N = 1 + trial % 5;
    auto ctx = new_lattice(N);
    ctx->desc.different_line = static_cast<line_mode>(trial % 3);  // 0 shared, 1 and 2 separate
    for (int a = 0; a < ctx->lat.Nodes1D; ++a) {
      ctx->shifts.ib[a] = std::rand() % 3 == 0;
      ctx->shifts.jb[a] = std::rand() % 3 == 0;
    }
    refresh_and_break(*ctx);
    const bool perm = is_slot_permutation(*ctx, ctx->shifts.shift_cond_altered);
    EXPECT_EQ(ctx->shifts.shift_is_permutation, perm) << "trial " << trial;
    (perm ? seen_true : seen_false) += 1;
  }
  EXPECT_GT(seen_false, 5);
  EXPECT_GT(seen_true, 5);
}

TEST(BrokenLinks, RepeatedRewriteChangesNothing) {
  for (int a = -2; a <= 1; ++a) {
    auto ctx = new_lattice(3);
    copy_shift_cond(ctx->lat, ctx->shifts);
    broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, -1, 0);  // some other defect already present
    broken_link_1st_walker(ctx->lat, ctx->shifts, a, 0, 0);
    const shift_table once = ctx->shifts.shift_cond_altered;
    broken_link_1st_walker(ctx->lat, ctx->shifts, a, 0, 0);
    EXPECT_EQ(ctx->shifts.shift_cond_altered, once) << "walker 1 link " << a;
    broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, a, 0);
    const shift_table once2 = ctx->shifts.shift_cond_altered;
    broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, a, 0);
    EXPECT_EQ(ctx->shifts.shift_cond_altered, once2) << "walker 2 link " << a;
  }
}

TEST(BrokenLinks, TheTwoWalkersRewritesCommute) {
  const int N = 3;
  for (int a = -N; a <= N - 1; ++a)
    for (int b = -N; b <= N - 1; ++b) {
      auto one = new_lattice(N);
      auto two = new_lattice(N);
      copy_shift_cond(one->lat, one->shifts);
      copy_shift_cond(two->lat, two->shifts);
      broken_link_1st_walker(one->lat, one->shifts, a, 0, 0);
      broken_link_2nd_walker(one->lat, one->shifts, 0, b, 0);
      broken_link_2nd_walker(two->lat, two->shifts, 0, b, 0);
      broken_link_1st_walker(two->lat, two->shifts, a, 0, 0);
      ASSERT_EQ(one->shifts.shift_cond_altered, two->shifts.shift_cond_altered)
          << "a " << a << " b " << b;
      // A component blocked by both walls stays with both bits flipped.
      if (a >= 1 - N && a <= N - 2 && b >= 1 - N && b <= N - 2)
        expect_destination(*one, a, b, 0, {a, b, 3});
    }
}

TEST(BrokenLinks, EntriesWithAForeignCoinAreLeftAlone) {
  auto ctx = new_lattice(2);
  copy_shift_cond(ctx->lat, ctx->shifts);
  int* row0 = shift_row(ctx->shifts.shift_cond_altered, biject(ctx->lat, 0, 0));
  int* row1 = shift_row(ctx->shifts.shift_cond_altered, biject(ctx->lat, 1, 0));
  row0[1] = 7;
  row1[5] = -1;
  const int node0 = row0[0], node1 = row1[4];
  broken_link_1st_walker(ctx->lat, ctx->shifts, 0, 0, 0);
  broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, 0, 0);
  EXPECT_EQ(row0[0], node0);
  EXPECT_EQ(row0[1], 7);
  EXPECT_EQ(row1[4], node1);
  EXPECT_EQ(row1[5], -1);
  // Its neighbours in the row were still rewritten.
  EXPECT_EQ(row0[3], 3);
}

TEST(BrokenLinks, PermanentVariantsRewriteTheBaseTable) {
  auto ctx = new_lattice(3);
  auto ref = new_lattice(3);
  copy_shift_cond(ctx->lat, ctx->shifts);
  copy_shift_cond(ref->lat, ref->shifts);
  permanent_broken_link_1st_walker(ctx->lat, ctx->shifts, 1, 0, 0);
  permanent_broken_link_2nd_walker(ctx->lat, ctx->shifts, 0, -2, 0);
  broken_link_1st_walker(ref->lat, ref->shifts, 1, 0, 0);
  broken_link_2nd_walker(ref->lat, ref->shifts, 0, -2, 0);
  EXPECT_EQ(ctx->shifts.shift_cond, ref->shifts.shift_cond_altered);
  EXPECT_EQ(ctx->shifts.shift_cond_altered, ref->shifts.shift_cond);  // working copy untouched
}

// The walk's steps put back only the rows the previous step's links
// rewrote; the working table must be, step after step, the one a whole copy
// and the same links give (and the same random numbers be drawn). One line
// and two, fixed marks, a permanent link in the base table, and steps
// without any broken link in between.
TEST(BrokenLinks, StepsPutBackWhatTheLinksRewrote) {
  for (int line : {0, 1})
    for (bool permanent : {false, true}) {
      auto fast = new_lattice(6);
      auto whole = new_lattice(6);
      for (simulation* c : {fast.get(), whole.get()}) {
        c->desc.different_line = static_cast<line_mode>(line);
        c->desc.walker1.link_rate = 0.3;
        c->desc.walker2.link_rate = 0.2;
        c->shifts.ib[2 + 6] = 1;
        if (permanent) permanent_broken_link_2nd_walker(c->lat, c->shifts, 0, -3, 0);
      }
      for (int t = 0; t < 40; ++t) {
        // every fifth step at rate 0: nothing broken but the mark
        const double rate = t % 5 == 4 ? 0.0 : 0.3;
        fast->desc.walker1.link_rate = whole->desc.walker1.link_rate = rate;
        if (t % 5 == 4) fast->shifts.ib[2 + 6] = whole->shifts.ib[2 + 6] = 0;
        fast->rng.seed(50 + t);
        const shift_table& table =
            shift_table_of_step(fast->lat, fast->desc, fast->shifts, fast->coins, fast->rng);
        const int next_fast = fast->rng.next();
        whole->rng.seed(50 + t);
        refresh_and_break(*whole);
        EXPECT_EQ(next_fast, whole->rng.next()) << "t " << t;
        // The table in force is the working one when some link broke this
        // step, else the base one, which the links then left as it is.
        ASSERT_EQ(table, whole->shifts.shift_cond_altered)
            << "different_line " << line << " permanent " << permanent << " t " << t;
        EXPECT_EQ(fast->shifts.shift_is_permutation, whole->shifts.shift_is_permutation)
            << "t " << t;
        fast->shifts.ib[2 + 6] = whole->shifts.ib[2 + 6] = 1;
      }
    }
}

// One number per examined link, drawn before its mark is read, even at rate
// 0 while any draw of the walk decides something (here a coin impurity
// rate); none where no draw does.
TEST(BrokenLinks, DrawsPerStep) {
  struct Case {
    int N, different_line;
    double rate, impurity_rate;
    int draws;
  } cases[] = {
      {0, 0, 0.5, 0.0, 0},  {1, 0, 2.0, 0.0, 0},  {1, 1, 2.0, 0.0, 0},  {2, 0, 0.0, 0.1, 2},
      {2, 1, 0.0, 0.1, 4},  {4, 0, 0.3, 0.0, 6},  {4, 1, 0.3, 0.0, 12}, {4, 2, 1.5, 0.0, 12},
      {6, 0, 0.0, 0.1, 10}, {6, 1, 0.7, 0.0, 20}, {2, 0, 0.0, 0.0, 0},  {6, 1, 0.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    auto ctx = new_lattice(c.N);
    ctx->desc.different_line = static_cast<line_mode>(c.different_line);
    ctx->desc.walker1.link_rate = c.rate;
    ctx->desc.walker2.link_rate = c.rate;
    ctx->desc.walker1.impurity_rate = c.impurity_rate;
    for (int& m : ctx->shifts.ib) m = 1;  // marked links still take their number
    EXPECT_EQ(rand_draws_used(ctx->rng, 42, [&] { refresh_and_break(*ctx); }), c.draws)
        << "N " << c.N << " different_line " << c.different_line << " rate " << c.rate;
  }
}

TEST(BrokenLinks, HalfWidthOneHasNoBreakableLink) {
  auto ctx = new_lattice(1);
  ctx->desc.different_line = line_mode::separate;
  ctx->desc.walker1.link_rate = ctx->desc.walker2.link_rate = 2.0;
  for (int a = 0; a < 3; ++a) ctx->shifts.ib[a] = ctx->shifts.jb[a] = 1;
  refresh_and_break(*ctx);
  EXPECT_EQ(ctx->shifts.shift_cond_altered, ctx->shifts.shift_cond);
  EXPECT_TRUE(ctx->shifts.shift_is_permutation);
}

TEST(BrokenLinks, RateZeroAndEndMarksLeaveTheTable) {
  for (int line : {0, 1}) {
    auto ctx = new_lattice(4);
    ctx->desc.different_line = static_cast<line_mode>(line);
    for (int v : {-4, 3, 4}) ctx->shifts.ib[v + 4] = ctx->shifts.jb[v + 4] = 1;  // never consulted
    ctx->rng.seed(3);
    refresh_and_break(*ctx);
    EXPECT_EQ(ctx->shifts.shift_cond_altered, ctx->shifts.shift_cond) << "different_line " << line;
    EXPECT_TRUE(ctx->shifts.shift_is_permutation);
  }
}

// A rate above 1 breaks every examined link, as marking them all would.
TEST(BrokenLinks, RateAboveOneBreaksEveryLink) {
  for (int line : {0, 1}) {
    auto by_rate = new_lattice(4);
    auto by_mark = new_lattice(4);
    by_rate->desc.different_line = by_mark->desc.different_line = static_cast<line_mode>(line);
    by_rate->desc.walker1.link_rate = by_rate->desc.walker2.link_rate = 1.01;
    for (int a = -3; a <= 2; ++a) by_mark->shifts.ib[a + 4] = by_mark->shifts.jb[a + 4] = 1;
    by_rate->rng.seed(8);
    by_mark->rng.seed(8);
    refresh_and_break(*by_rate);
    refresh_and_break(*by_mark);
    EXPECT_EQ(by_rate->shifts.shift_cond_altered, by_mark->shifts.shift_cond_altered);
    EXPECT_NE(by_rate->shifts.shift_cond_altered, by_rate->shifts.shift_cond);
    EXPECT_FALSE(by_rate->shifts.shift_is_permutation);
  }
}

// r < rate strictly: a rate equal to the link's draw leaves it whole, the
// next double above breaks it. The first examined link is a = 1 - N.
TEST(BrokenLinks, ThresholdIsStrict) {
  const unsigned seed = 77;
  random_stream ref(seed);
  const double r = random_0_1(ref);
  for (int line : {0, 1})
    for (double rate : {r, std::nextafter(r, 2.0)}) {
      auto ctx = new_lattice(2);
      ctx->desc.different_line = static_cast<line_mode>(line);
      ctx->desc.walker1.link_rate = rate;
      ctx->rng.seed(seed);
      refresh_and_break(*ctx);
      const slot got = destination(*ctx, -1, 0, 0);  // walker 1 from -1 toward 0
      EXPECT_EQ(got.i, rate > r ? -1 : 0) << "line " << line << " rate " << rate << " draw " << r;
    }
}

}  // namespace
}  // namespace duowalk
