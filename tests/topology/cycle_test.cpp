#include "topology/cycle.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/lattice_fixture.h"
#include "topology/shift_table.h"
#include "model/lattice.h"

namespace duowalk {
namespace {

using testing::is_slot_permutation;
using testing::new_lattice;

// Position on the cycle of 2N + 1 sites, by modular arithmetic.
int cyclic(int x, int N) {
  const int L = 2 * N + 1;
  return ((x + N) % L + L) % L - N;
}

TEST(CycleClosure, BorderRowsOfTheHalfWidthTwoLattice) {
  auto ctx = new_lattice(2);
  struct Case {
    int i, j, k, di, dj;
  } cases[] = {
      {2, 0, 0, -2, 1},  {2, 0, 1, -2, -1},   {2, 0, 2, 1, 1},   {2, 0, 3, 1, -1},
      {-2, -2, 3, 2, 2}, {-2, -2, 0, -1, -1}, {2, 2, 0, -2, -2}, {0, 2, 0, 1, -2},
  };
  for (const Case& c : cases) {
    const int* row =
        shift_row(written_shift_cond(ctx->lat, ctx->shifts), biject(ctx->lat, c.i, c.j));
    EXPECT_EQ(row[2 * c.k], biject(ctx->lat, c.di, c.dj))
        << "(" << c.i << ", " << c.j << ") component " << c.k;
    EXPECT_EQ(row[2 * c.k + 1], c.k);
  }
}

TEST(CycleClosure, InteriorRowsAreThoseOfTheOpenLine) {
  auto open = new_lattice(3, 2, /*close=*/false);
  auto closed = new_lattice(3);
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      const int n = biject(closed->lat, i, j);
      const int* a = shift_row(written_shift_cond(open->lat, open->shifts), n);
      const int* b = shift_row(written_shift_cond(closed->lat, closed->shifts), n);
      for (int e = 0; e < 8; ++e) EXPECT_EQ(a[e], b[e]) << "node " << n << " entry " << e;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b[2 * k + 1], k);
    }
}

// Every entry obeys the wrap rule, the coin is kept, and the table is a
// permutation of the slots; N = 0 maps the single node onto itself.
TEST(CycleClosure, ClosedTableIsTheTorusPermutation) {
  for (int N = 0; N <= 5; ++N) {
    auto ctx = new_lattice(N);
    for (int i = -N; i <= N; ++i)
      for (int j = -N; j <= N; ++j) {
        const int* row =
            shift_row(written_shift_cond(ctx->lat, ctx->shifts), biject(ctx->lat, i, j));
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(row[2 * k],
                    biject(ctx->lat, cyclic(i + move_w1[k], N), cyclic(j + move_w2[k], N)))
              << "N " << N << " node (" << i << ", " << j << ") component " << k;
          ASSERT_EQ(row[2 * k + 1], k);
        }
      }
    EXPECT_TRUE(is_slot_permutation(*ctx, written_shift_cond(ctx->lat, ctx->shifts))) << "N " << N;
  }
}

// Following one component around: a walker that keeps stepping the same way
// is back at its start after exactly 2N + 1 steps, never earlier.
TEST(CycleClosure, WalkersReturnAfterGoingOnceAroundTheCycle) {
  for (int N = 1; N <= 4; ++N) {
    auto ctx = new_lattice(N);
    const int L = 2 * N + 1;
    for (int start = 0; start < ctx->lat.Nodes; start += 3)
      for (int k = 0; k < 4; ++k) {
        int n = start, c = k;
        for (int s = 1; s <= L; ++s) {
          const int* row = shift_row(written_shift_cond(ctx->lat, ctx->shifts), n);
          n = row[2 * c];
          c = row[2 * c + 1];
          if (s < L) {
            int p0[2], p[2];
            bijinv(ctx->lat, p0, start);
            bijinv(ctx->lat, p, n);
            EXPECT_NE(p[0], p0[0]) << "walker 1 back early, N " << N << " step " << s;
            EXPECT_NE(p[1], p0[1]) << "walker 2 back early, N " << N << " step " << s;
          }
        }
        EXPECT_EQ(n, start) << "N " << N << " component " << k;
        EXPECT_EQ(c, k);
      }
  }
}

}  // namespace
}  // namespace duowalk
