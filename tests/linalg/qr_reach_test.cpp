#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "test_matrices.h"

namespace duowalk {
namespace {

// Told that a density matrix is zero outside a block (a walk's reach), the
// entropy looks only inside it for the zero rows it leaves out: the same
// numbers, to the bit, as looking at the whole matrix.
TEST(ReachOfSpectra, EntropyWithinTheReachEqualsTheEntropyOfTheWholeMatrix) {
  std::mt19937 gen(31);
  const int n = 20;
  // Zero outside 5 .. 14, and inside it at 7 and 10 (the other parity).
  std::vector<int> empty = {7, 10};
  for (int i = 0; i < n; ++i)
    if (i < 5 || i > 14) empty.push_back(i);
  for (int rank : {1, 3, 8}) {
    context ctx;
    matrix rho = testing::random_density(ctx, n, rank, gen, empty);
    for (spectra_mode mode : {spectra_mode::qr, spectra_mode::exact}) {
      if (mode == spectra_mode::exact && !exact_spectra_available()) continue;
      ctx.options.spectra = mode;
      const double whole = von_neumann_entropy(ctx, rho);
      EXPECT_EQ(von_neumann_entropy(ctx, rho, index_range{5, 14}), whole) << "rank " << rank;
      if (rank > 1) EXPECT_GT(whole, 0.0) << "a mixed state";
    }
    int it_whole = 0, it_reach = 0;
    matrix a = QR_algorithm(ctx, rho, &it_whole);
    matrix b = QR_algorithm(ctx, rho, &it_reach, index_range{5, 14});
    EXPECT_EQ(it_whole, it_reach);
    for (int e = 0; e < n * n; ++e) {
      EXPECT_EQ(a.data[e].re, b.data[e].re);
      EXPECT_EQ(a.data[e].im, b.data[e].im);
    }
    // An empty reach: the zero matrix has no entropy.
    matrix zero;
    new_matrix(ctx, &zero, n, n);
    EXPECT_EQ(von_neumann_entropy(ctx, zero, index_range{0, -1}), 0.0);
    erase_matrix(ctx, &zero);
    erase_matrix(ctx, &a);
    erase_matrix(ctx, &b);
    erase_matrix(ctx, &rho);
    EXPECT_EQ(ctx.N_malloc, ctx.N_free);
  }
}

}  // namespace
}  // namespace duowalk
