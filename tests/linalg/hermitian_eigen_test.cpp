// Exact spectra from LAPACK against closed forms and against a plain Jacobi
// eigen-solver written here.
#include "linalg/hermitian_eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "linalg/qr.h"
#include "linalg/test_matrices.h"
#include "walk/simulation.h"

namespace duowalk {
namespace {

using testing::from_rows;
using testing::random_density;

#define SKIP_WITHOUT_LAPACK() \
  if (!exact_spectra_available()) GTEST_SKIP() << "built without LAPACK"

// A build with LAPACK must find its solver (the library may be opened at run
// time): the exact-spectra tests skip only in a build without it.
TEST(HermitianEigen, ABuildWithLapackHasItsSolver) {
#ifdef DUOWALK_HAVE_LAPACK
  EXPECT_TRUE(exact_spectra_available()) << exact_spectra_fault();
  EXPECT_EQ(exact_spectra_fault(), "");
#else
  EXPECT_FALSE(exact_spectra_available());
  EXPECT_NE(exact_spectra_fault(), "");
#endif
}

// Eigenvalues of the Hermitian H = X + iY by cyclic Jacobi rotations on the
// real symmetric [[X, -Y], [Y, X]], whose spectrum is H's with every
// eigenvalue twice; sorted, every other one is H's.
std::vector<double> jacobi_eigenvalues(const matrix& H) {
  const int n = H.cols(), m = 2 * n;
  std::vector<double> a(static_cast<std::size_t>(m) * m);
  auto A = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * m + c]; };
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const complex z = at(H, r, c);
      A(r, c) = A(r + n, c + n) = z.re;
      A(r + n, c) = z.im;
      A(r, c + n) = -z.im;
    }
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < m; ++p)
      for (int q = p + 1; q < m; ++q) off += A(p, q) * A(p, q);
    if (off < 1e-30) break;
    for (int p = 0; p < m; ++p)
      for (int q = p + 1; q < m; ++q) {
        if (A(p, q) == 0.0) continue;
        const double theta = (A(q, q) - A(p, p)) / (2.0 * A(p, q));
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < m; ++k) {  // columns p, q
          const double akp = A(k, p), akq = A(k, q);
          A(k, p) = c * akp - s * akq;
          A(k, q) = s * akp + c * akq;
        }
        for (int k = 0; k < m; ++k) {  // rows p, q
          const double apk = A(p, k), aqk = A(q, k);
          A(p, k) = c * apk - s * aqk;
          A(q, k) = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> d;
  for (int i = 0; i < m; ++i) d.push_back(A(i, i));
  std::sort(d.begin(), d.end());
  std::vector<double> w;
  for (int i = 0; i < m; i += 2) w.push_back(d[i]);
  return w;
}

double entropy_of(const std::vector<double>& lambda) {
  double S = 0.0;
  for (double l : lambda)
    if (l * l > 1e-10) S -= std::abs(l) * std::log(std::abs(l));
  return S;
}

TEST(HermitianEigen, TwoByTwoClosedForm) {
  SKIP_WITHOUT_LAPACK();
  struct Case {
    double a, d;
    complex b;
  } cases[] = {{0.6, 0.4, {0.2, -0.1}},
               {0.5, 0.5, {0.5, 0}},
               {0.5, 0.5, {0, 0}},
               {0.9, 0.1, {0, 0.3}},
               {1.0, 0.0, {0, 0}}};
  for (const Case& c : cases) {
    simulation ctx;
    matrix A = from_rows(ctx, 2, {{c.a, 0}, c.b, c_conj(c.b), {c.d, 0}});
    const double mid = (c.a + c.d) / 2, half = (c.a - c.d) / 2;
    const double rad = std::sqrt(half * half + c_abs_sq(c.b));
    const std::vector<double> w = hermitian_eigenvalues(A);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0], mid - rad, 1e-14) << c.a;
    EXPECT_NEAR(w[1], mid + rad, 1e-14) << c.a;
    EXPECT_NEAR(spectrum_entropy(w), entropy_of({mid - rad, mid + rad}), 1e-12) << c.a;
    ctx.options.spectra = spectra_mode::exact;
    EXPECT_NEAR(von_neumann_entropy(ctx.options.spectra, A), entropy_of({mid - rad, mid + rad}),
                1e-12);
  }
  // The pure state with every element 1/2 has entropy 0; the QR iteration's
  // example (0.6, 0.2 - 0.1i) gets 0.5 +- sqrt(0.06) to full precision.
  simulation ctx;
  matrix A = from_rows(ctx, 2, {{0.6, 0}, {0.2, -0.1}, {0.2, 0.1}, {0.4, 0}});
  const double l1 = 0.5 - std::sqrt(0.06), l2 = 0.5 + std::sqrt(0.06);
  ctx.options.spectra = spectra_mode::exact;
  EXPECT_NEAR(von_neumann_entropy(ctx.options.spectra, A), -l1 * std::log(l1) - l2 * std::log(l2),
              1e-14);
}

TEST(HermitianEigen, ThreeByThreeWithKnownSpectrumAndEigenvectors) {
  SKIP_WITHOUT_LAPACK();
  // A = U diag(0.2, 0.3, 0.5) U^H with U the unitary discrete Fourier matrix.
  simulation ctx;
  const double lambda[3] = {0.2, 0.3, 0.5};
  const double s3 = 1.0 / std::sqrt(3.0);
  complex U[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const double phase = 2.0 * std::acos(-1.0) * r * c / 3.0;
      U[r][c] = {s3 * std::cos(phase), s3 * std::sin(phase)};
    }
  matrix A(3, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        at(A, r, c) =
            c_sum(at(A, r, c), c_mult(complex{lambda[k], 0}, c_mult(U[r][k], c_conj(U[c][k]))));
  const std::vector<complex> copy(A.data(), A.data() + 9);
  std::vector<complex> Z;
  const std::vector<double> w = hermitian_eigen(A, &Z);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(w[k], lambda[k], 1e-14) << k;
    // Column k of Z is U's column k up to a phase: |<u_k, z_k>| = 1.
    complex overlap{};
    for (int r = 0; r < 3; ++r) overlap = c_sum(overlap, c_mult(c_conj(U[r][k]), Z[3 * k + r]));
    EXPECT_NEAR(std::sqrt(c_abs_sq(overlap)), 1.0, 1e-13) << k;
  }
  for (int e = 0; e < 9; ++e) {  // the input is left as it was
    EXPECT_EQ(A.data()[e].re, copy[e].re);
    EXPECT_EQ(A.data()[e].im, copy[e].im);
  }
  ctx.options.spectra = spectra_mode::exact;
  EXPECT_NEAR(von_neumann_entropy(ctx.options.spectra, A), entropy_of({0.2, 0.3, 0.5}), 1e-13);
}

TEST(HermitianEigen, RandomMatricesAgreeWithJacobi) {
  SKIP_WITHOUT_LAPACK();
  std::mt19937 gen(8128);
  std::normal_distribution<double> normal;
  for (int n : {1, 2, 3, 4, 5, 9, 17, 30}) {
    simulation ctx;
    // A general Hermitian matrix, negative eigenvalues included.
    matrix H(n, n);
    for (int c = 0; c < n; ++c) {
      at(H, c, c) = {normal(gen), 0};
      for (int r = c + 1; r < n; ++r) {
        at(H, r, c) = {normal(gen), normal(gen)};
        at(H, c, r) = c_conj(at(H, r, c));
      }
    }
    std::vector<complex> Z;
    const std::vector<double> w = hermitian_eigen(H, &Z);
    const std::vector<double> ref = jacobi_eigenvalues(H);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(w[k], ref[k], 1e-10) << "n " << n << " k " << k;
    // Eigenvalues alone: rotations up to 4 x 4, the tridiagonal reduction above.
    const std::vector<double> values = hermitian_eigenvalues(H);
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(values[k], ref[k], 1e-12) << "values alone, n " << n << " k " << k;
    // H z_k = lambda_k z_k with orthonormal z.
    for (int k = 0; k < n; ++k) {
      double residual = 0.0;
      for (int r = 0; r < n; ++r) {
        complex Hz{};
        for (int c = 0; c < n; ++c) Hz = c_sum(Hz, c_mult(at(H, r, c), Z[n * k + c]));
        residual = std::max(
            residual, std::hypot(Hz.re - w[k] * Z[n * k + r].re, Hz.im - w[k] * Z[n * k + r].im));
      }
      EXPECT_LT(residual, 1e-11) << "n " << n << " k " << k;
      for (int l = 0; l <= k; ++l) {
        complex dot{};
        for (int r = 0; r < n; ++r) dot = c_sum(dot, c_mult(c_conj(Z[n * l + r]), Z[n * k + r]));
        EXPECT_NEAR(dot.re, l == k ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(dot.im, 0.0, 1e-12);
      }
    }
    // A density matrix of the same size: the exact entropy is Jacobi's.
    matrix rho = random_density(ctx, n, std::max(1, n / 2), gen,
                                n > 3 ? std::vector<int>{1} : std::vector<int>{});
    ctx.options.spectra = spectra_mode::exact;
    EXPECT_NEAR(von_neumann_entropy(ctx.options.spectra, rho), entropy_of(jacobi_eigenvalues(rho)),
                1e-9)
        << n;
  }
}

TEST(HermitianEigen, SmallMatricesWithRepeatedOrVanishingEigenvalues) {
  // The coin states of two identical walkers repeat eigenvalues; a pure
  // coin state has one eigenvalue 1 and three 0; a diagonal one needs no
  // rotation; the rotations meet negative and zero diagonals alike.
  SKIP_WITHOUT_LAPACK();
  const double h = std::sqrt(0.5);
  struct Case {
    const char* name;
    std::vector<std::vector<complex>> rows;
    std::vector<double> want;
  } cases[] = {
      {"diagonal, repeated",
       {{{0.25, 0}, {}, {}, {}},
        {{}, {0.5, 0}, {}, {}},
        {{}, {}, {0.25, 0}, {}},
        {{}, {}, {}, {0, 0}}},
       {0, 0.25, 0.25, 0.5}},
      {"pure (|00> + i|11>)/sqrt 2",
       {{{0.5, 0}, {}, {}, {0, -0.5}},
        {{}, {}, {}, {}},
        {{}, {}, {}, {}},
        {{0, 0.5}, {}, {}, {0.5, 0}}},
       {0, 0, 0, 1}},
      {"Hadamard of one pair, sign changes", {{{h, 0}, {h, 0}}, {{h, 0}, {-h, 0}}}, {-1, 1}},
      {"zero", {{{}, {}, {}}, {{}, {}, {}}, {{}, {}, {}}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.rows.size());
    matrix M(n, n);
    for (int r = 0; r < n; ++r)
      for (int k = 0; k < n; ++k) at(M, r, k) = c.rows[r][k];
    const std::vector<double> w = hermitian_eigenvalues(M);
    ASSERT_EQ(w.size(), c.want.size()) << c.name;
    for (std::size_t k = 0; k < w.size(); ++k)
      EXPECT_NEAR(w[k], c.want[k], 1e-15) << c.name << " k " << k;
  }
}

TEST(HermitianEigen, EntropyCountsEigenvaluesByModulusAboveTheThreshold) {
  struct Case {
    const char* name;
    std::vector<double> lambda;
    double S;
  } cases[] = {
      {"1e-6 is negligible", {1e-6, 1.0}, 0.0},
      {"-0.5 counts by its modulus", {-0.5}, 0.5 * std::log(2.0)},
      {"2e-5 counts", {2e-5}, -2e-5 * std::log(2e-5)},
      {"uniform over four", {0.25, 0.25, 0.25, 0.25}, std::log(4.0)},
      {"none", {}, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(spectrum_entropy(c.lambda), c.S, 1e-15) << c.name;
}

TEST(HermitianEigen, QrModeStillTakesTheQrIteration) {
  // The default mode's entropy is that of the QR estimates, early stop and
  // all; the exact mode differs from it by the distance to convergence.
  simulation ctx;
  matrix A = from_rows(ctx, 2, {{0.6, 0}, {0.2, -0.1}, {0.2, 0.1}, {0.4, 0}});
  matrix E = QR_algorithm(A);
  EXPECT_EQ(von_neumann_entropy(ctx.options.spectra, A), entropy(E));
  if (exact_spectra_available()) {
    ctx.options.spectra = spectra_mode::exact;
    const double exact = von_neumann_entropy(ctx.options.spectra, A);
    EXPECT_GT(std::abs(exact - entropy(E)), 1e-12);
    EXPECT_NEAR(exact, entropy(E), 1e-3);
  }
}

}  // namespace
}  // namespace duowalk
