#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/qr.h"
#include "test_matrices.h"

namespace duowalk {
namespace {

// Told the rows and columns outside which a matrix is zero (a walk's reached
// positions), the spectra look only at those for the zero rows they leave
// out: the same numbers, to the bit, as looking at the whole matrix.
TEST(ReachOfSpectra, EntropyWithinTheReachEqualsTheEntropyOfTheWholeMatrix) {
  std::mt19937 gen(31);
  const int n = 20;
  // Zero outside 5 .. 14, and inside it at 7 and 10 (the other parity).
  std::vector<int> empty = {7, 10};
  for (int i = 0; i < n; ++i)
    if (i < 5 || i > 14) empty.push_back(i);
  std::vector<int> candidates;
  for (int i = 5; i <= 14; ++i) candidates.push_back(i);  // 7 and 10 among them, zero
  for (int rank : {1, 3, 8, 0}) {
    simulation ctx;
    matrix rho = testing::random_density(ctx, n, rank == 0 ? 3 : rank, gen, empty);
    if (rank == 0) {
      // Not a density matrix: row 7 has a zero diagonal and a nonzero coupling to 8.
      at(rho, 7, 8) = complex{0.01, 0.02};
      at(rho, 8, 7) = complex{0.01, -0.02};
    }
    for (spectra_mode mode : {spectra_mode::qr, spectra_mode::exact}) {
      if (mode == spectra_mode::exact && !exact_spectra_available()) continue;
      ctx.options.spectra = mode;
      const double whole = von_neumann_entropy(ctx.options.spectra, rho);
      EXPECT_EQ(von_neumann_entropy(ctx.options.spectra, rho, candidates), whole)
          << "rank " << rank;
      if (rank != 1) {
        EXPECT_GT(whole, 0.0) << "a mixed state";
      }
    }
    int it_whole = 0, it_reach = 0;
    matrix a = QR_algorithm(rho, &it_whole);
    matrix b = QR_algorithm(rho, &it_reach, candidates);
    EXPECT_EQ(it_whole, it_reach);
    for (int e = 0; e < n * n; ++e) {
      EXPECT_EQ(a.data()[e].re, b.data()[e].re);
      EXPECT_EQ(a.data()[e].im, b.data()[e].im);
    }
    // Nothing reached: the zero matrix has no entropy.
    matrix zero(n, n);
    EXPECT_EQ(von_neumann_entropy(ctx.options.spectra, zero, std::vector<int>{}), 0.0);
  }
}

}  // namespace
}  // namespace duowalk
