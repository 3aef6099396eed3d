#include "topology/shift_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/lattice_fixture.h"
#include "topology/broken_links.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "literal/topology.h"

namespace duowalk {
namespace {

using testing::new_lattice;

struct entry_case {
  int i, j, k;
  int node;  // expected destination node index
};

// N = 2 (Nodes1D 5): node (0, 0) is index 12 and its four moves are diagonal.
TEST(ShiftTable, OpenLineRowsOfTheHalfWidthTwoLattice) {
  auto ctx = new_lattice(2, 2, /*close=*/false);
  const int* row = shift_row(written_shift_cond(ctx->lat, ctx->shifts), 12);
  const int expected[8] = {18, 0, 16, 1, 8, 2, 6, 3};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(row[e], expected[e]) << "entry " << e;

  // Border entries before the closure follow the unwrapped index formula.
  const entry_case cases[] = {
      {0, 2, 0, 20},   // walker 2 past +N lands on node (2, -2)
      {2, 0, 0, 28},   // walker 1 past +N leaves the table
      {0, -2, 1, 14},  // walker 2 past -N lands on node (0, 2)
  };
  for (const entry_case& c : cases) {
    const int* r = shift_row(written_shift_cond(ctx->lat, ctx->shifts), biject(ctx->lat, c.i, c.j));
    EXPECT_EQ(r[2 * c.k], c.node) << "(" << c.i << ", " << c.j << ") component " << c.k;
    EXPECT_EQ(r[2 * c.k + 1], c.k);
  }
}

TEST(ShiftTable, CopyRestoresTheWorkingTableEntryByEntry) {
  auto ctx = new_lattice(3);
  for (std::size_t e = 0; e < ctx->shifts.shift_cond_altered.size(); ++e)
    ctx->shifts.shift_cond_altered[e] = -7 - static_cast<int>(e);
  copy_shift_cond(ctx->lat, ctx->shifts);
  EXPECT_EQ(ctx->shifts.shift_cond_altered, ctx->shifts.shift_cond);
  ASSERT_EQ(ctx->shifts.shift_cond.size(), static_cast<std::size_t>(ctx->lat.Nodes) * 8);
}

// A new lattice leaves its closed table unwritten until something needs it;
// then it holds exactly what shift2D and circ write at once, and breaking a
// link in it gives what breaking it in the written table gives.
TEST(ShiftTable, DeferredTableIsWrittenAsShift2DAndCirc) {
  for (int N : {0, 1, 4}) {
    auto late = new_lattice(N);
    EXPECT_EQ(late->shifts.shift_cond_pending, shift_tables::pending_table::closed) << "N " << N;
    EXPECT_TRUE(late->shifts.base_table_is_torus);

    auto now = new_lattice(N, 2, /*close=*/false);
    shift2D(now->lat, now->shifts);
    circ(now->lat, now->shifts);
    EXPECT_EQ(now->shifts.shift_cond_pending, shift_tables::pending_table::none);
    EXPECT_EQ(written_shift_cond(late->lat, late->shifts), now->shifts.shift_cond) << "N " << N;
    EXPECT_EQ(late->shifts.shift_cond_pending, shift_tables::pending_table::none);
    EXPECT_TRUE(late->shifts.base_table_is_torus);
    EXPECT_EQ(late->shifts.base_table_local, 1);

    if (N < 1) continue;
    auto broken = new_lattice(N);
    permanent_broken_link_1st_walker(broken->lat, broken->shifts, 0, 0, 0);
    permanent_broken_link_1st_walker(now->lat, now->shifts, 0, 0, 0);
    EXPECT_FALSE(broken->shifts.base_table_is_torus) << "N " << N;
    EXPECT_EQ(broken->shifts.base_table_local, -1);
    EXPECT_EQ(broken->shifts.shift_cond, now->shifts.shift_cond) << "N " << N;
  }
}

}  // namespace
}  // namespace duowalk
