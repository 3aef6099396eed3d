#include "linalg/factor_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linalg/qr.h"
#include "walk/simulation.h"

namespace duowalk {
namespace {

// A random n x r factor, row by row, scaled so that F F^H has unit trace;
// rows listed in `empty` are zero (positions the walk has not reached).
std::vector<complex> random_factor(std::mt19937& gen, int n, int r,
                                   const std::vector<int>& empty = {}) {
  std::normal_distribution<double> normal;
  std::vector<complex> F(static_cast<std::size_t>(n) * r);
  for (complex& z : F) z = {normal(gen), normal(gen)};
  for (int e : empty)
    for (int c = 0; c < r; ++c) F[static_cast<std::size_t>(r) * e + c] = {};
  double norm = 0.0;
  for (const complex& z : F) norm += c_abs_sq(z);
  for (complex& z : F) z = {z.re / std::sqrt(norm), z.im / std::sqrt(norm)};
  return F;
}

// The formed matrix A = F F^H, summed plainly.
matrix formed(simulation& /*ctx*/, const std::vector<complex>& F, int n, int r) {
  matrix A(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      complex acc{};
      for (int c = 0; c < r; ++c)
        acc = c_sum(acc, c_mult(F[static_cast<std::size_t>(r) * i + c],
                                c_conj(F[static_cast<std::size_t>(r) * j + c])));
      at(A, i, j) = acc;
    }
  return A;
}

// Returns the number of iterations run.
int expect_same_as_plain(const std::vector<complex>& F, int n, int r, const std::string& what) {
  simulation ctx;
  matrix A = formed(ctx, F, n, r);
  int it_plain = 0;
  matrix E = QR_algorithm(A, &it_plain);
  std::vector<complex> d;
  const int it_factor = QR_algorithm_factor(F.data(), n, r, &d);
  EXPECT_EQ(it_factor, it_plain) << what;
  EXPECT_EQ(d.size(), static_cast<std::size_t>(n));
  if (d.size() != static_cast<std::size_t>(n)) return -1;
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(d[k].re, at(E, k, k).re, 1e-10) << what << " k " << k;
    EXPECT_NEAR(d[k].im, at(E, k, k).im, 1e-10) << what << " k " << k;
  }
  EXPECT_NEAR(von_neumann_entropy_factor(F.data(), n, r), entropy(E), 1e-10) << what;
  return it_plain;
}

// F = U diag(sqrt lambda) with U of orthonormal random columns: F F^H has
// the eigenvalues lambda and n - r zeros.
std::vector<complex> factor_with_spectrum(std::mt19937& gen, int n,
                                          const std::vector<double>& lambda) {
  const int r = static_cast<int>(lambda.size());
  std::vector<complex> F = random_factor(gen, n, r);
  for (int c = 0; c < r; ++c) {  // Gram-Schmidt on the columns
    for (int b = 0; b < c; ++b) {
      complex dot{};
      for (int i = 0; i < n; ++i) dot = c_sum(dot, c_mult(c_conj(F[r * i + b]), F[r * i + c]));
      for (int i = 0; i < n; ++i)
        F[r * i + c] = c_sum(F[r * i + c], c_mult({-dot.re, -dot.im}, F[r * i + b]));
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += c_abs_sq(F[r * i + c]);
    const double s = std::sqrt(lambda[c] / norm);
    for (int i = 0; i < n; ++i) F[r * i + c] = {F[r * i + c].re * s, F[r * i + c].im * s};
  }
  return F;
}

TEST(FactorQr, SameIterationsAndEstimatesAsThePlainIterationOnRandomLowRankMatrices) {
  std::mt19937 gen(314);
  std::vector<int> counts;
  for (int n : {1, 2, 3, 4, 5, 7, 12, 25, 40, 60})
    for (int r = 1; r <= 4; ++r)
      for (int trial = 0; trial < 2; ++trial)
        counts.push_back(expect_same_as_plain(
            random_factor(gen, n, r), n, r, "n " + std::to_string(n) + " r " + std::to_string(r)));
  // The early stop is met after a varying number of iterations.
  EXPECT_GT(*std::max_element(counts.begin(), counts.end()), 3);
}

TEST(FactorQr, UnreachedPositionsRankDeficientAndZeroFactors) {
  std::mt19937 gen(27);
  struct Case {
    const char* name;
    int n, r;
    std::vector<int> empty;
  } cases[] = {
      {"every other row zero", 21, 4, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
      {"zero rows at both ends", 15, 3, {0, 1, 13, 14}},
      {"one nonzero row", 9, 4, {0, 1, 2, 3, 5, 6, 7, 8}},
      {"fewer rows than columns", 3, 4, {}},
  };
  for (const Case& c : cases)
    expect_same_as_plain(random_factor(gen, c.n, c.r, c.empty), c.n, c.r, c.name);

  // Four columns of rank 2: the coin states of the outcome span two dimensions.
  std::vector<complex> F = random_factor(gen, 30, 2);
  std::vector<complex> F4(30 * 4);
  for (int i = 0; i < 30; ++i) {
    F4[4 * i + 0] = F[2 * i];
    F4[4 * i + 1] = F[2 * i + 1];
    F4[4 * i + 2] = c_mult({0.6, -0.8}, F[2 * i]);  // a multiple of column 0
    F4[4 * i + 3] = {};
  }
  double norm = 0.0;
  for (const complex& z : F4) norm += c_abs_sq(z);
  for (complex& z : F4) z = {z.re / std::sqrt(norm), z.im / std::sqrt(norm)};
  expect_same_as_plain(F4, 30, 4, "four columns of rank 2");

  // The zero factor: identity reflectors, one iteration, zero estimates.
  const std::vector<complex> zero(8 * 4);
  std::vector<complex> d;
  EXPECT_EQ(QR_algorithm_factor(zero.data(), 8, 4, &d), 1);
  for (const complex& z : d) EXPECT_EQ(c_abs_sq(z), 0.0);
  EXPECT_EQ(von_neumann_entropy_factor(zero.data(), 8, 4), 0.0);
}

TEST(FactorQr, KnownSpectra) {
  // Estimates of the early-stopped iteration are near the spectrum; the
  // plain iteration gives the same ones.
  std::mt19937 gen(5);
  struct Case {
    const char* name;
    int n;
    std::vector<double> lambda;
    double tolerance;
  } cases[] = {
      {"pure", 12, {1.0}, 1e-12},
      {"0.9, 0.09, 0.01", 16, {0.9, 0.09, 0.01}, 1e-3},
      {"0.5, 0.3, 0.15, 0.05", 40, {0.5, 0.3, 0.15, 0.05}, 2e-2},
  };
  for (const Case& c : cases) {
    const int r = static_cast<int>(c.lambda.size());
    const std::vector<complex> F = factor_with_spectrum(gen, c.n, c.lambda);
    expect_same_as_plain(F, c.n, r, c.name);
    std::vector<complex> d;
    QR_algorithm_factor(F.data(), c.n, r, &d);
    // The entropy counts each estimate by its modulus (an unsettled
    // iterate leaves a phase on the triangular factor's diagonal).
    std::vector<double> re;
    for (const complex& z : d) re.push_back(std::sqrt(c_abs_sq(z)));
    std::sort(re.rbegin(), re.rend());
    for (int k = 0; k < c.n; ++k)
      EXPECT_NEAR(re[k], k < r ? c.lambda[k] : 0.0, c.tolerance) << c.name << " k " << k;
  }
}

}  // namespace
}  // namespace duowalk
