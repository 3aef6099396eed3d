#include "topology/shift_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/lattice_fixture.h"
#include "walk/lattice.h"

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
  const int* row = shift_row(ctx->shift_cond, 12);
  const int expected[8] = {18, 0, 16, 1, 8, 2, 6, 3};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(row[e], expected[e]) << "entry " << e;

  // Border entries before the closure follow the unwrapped index formula.
  const entry_case cases[] = {
      {0, 2, 0, 20},   // walker 2 past +N lands on node (2, -2)
      {2, 0, 0, 28},   // walker 1 past +N leaves the table
      {0, -2, 1, 14},  // walker 2 past -N lands on node (0, 2)
  };
  for (const entry_case& c : cases) {
    const int* r = shift_row(ctx->shift_cond, biject(*ctx, c.i, c.j));
    EXPECT_EQ(r[2 * c.k], c.node) << "(" << c.i << ", " << c.j << ") component " << c.k;
    EXPECT_EQ(r[2 * c.k + 1], c.k);
  }
}

TEST(ShiftTable, CopyRestoresTheWorkingTableEntryByEntry) {
  auto ctx = new_lattice(3);
  for (std::size_t e = 0; e < ctx->shift_cond_altered.size(); ++e)
    ctx->shift_cond_altered[e] = -7 - static_cast<int>(e);
  copy_shift_cond(*ctx);
  EXPECT_EQ(ctx->shift_cond_altered, ctx->shift_cond);
  ASSERT_EQ(ctx->shift_cond.size(), static_cast<std::size_t>(ctx->Nodes) * 8);
}

}  // namespace
}  // namespace duowalk
