#include "linalg/householder4.h"

#include <gtest/gtest.h>

#include "../support/hadamard_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "linalg/householder.h"
#include "linalg/qr.h"
#include "linalg/test_matrices.h"
#include "observables/density.h"
#include "walk/creation.h"
#include "topology/cycle.h"
#include "model/lattice.h"
#include "walk/step.h"
#include "literal/observables.h"
#include "literal/qr.h"

namespace duowalk {
namespace {

using testing::from_rows;
using testing::random_density;

struct Case {
  std::string name;
  std::vector<complex> A;  // column-major 4 x 4
};

std::vector<complex> elements(const matrix& M) { return {M.data(), M.data() + 16}; }

// A 4 x 4 matrix holding the column-major elements a.
matrix of_elements(const std::vector<complex>& a) {
  matrix M(4, 4);
  std::copy(a.begin(), a.begin() + 16, M.data());
  return M;
}

// New matrix U diag(lambda) U^H, U a random unitary (the factor of a
// complex Gaussian matrix): a Hermitian matrix with the given spectrum.
std::vector<complex> with_spectrum(simulation& /*ctx*/, std::mt19937& gen,
                                   const std::vector<double>& lambda) {
  std::normal_distribution<double> normal;
  matrix G(4, 4), M(4, 4);
  for (int e = 0; e < 16; ++e) G.data()[e] = {normal(gen), normal(gen)};
  matrix U = QR_decomposition(G);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      complex sum{};
      for (int k = 0; k < 4; ++k)
        sum = c_sum(sum, c_mult(complex{lambda[k], 0.0}, c_mult(at(U, r, k), c_conj(at(U, c, k)))));
      at(M, r, c) = sum;
    }
  return elements(M);
}

// The coin density matrix of two walkers on a Hadamard line after `steps`
// steps from the coin state (|00> + i|11>)/sqrt 2 at the origin.
std::vector<complex> walk_rho_c(int steps) {
  simulation ctx;
  testing::hadamard_walk(ctx, 6, steps);
  position_trace_2D(ctx, ctx.s1, ctx.lat.N);
  return elements(ctx.dens.rho_c);
}

std::vector<Case> cases() {
  simulation ctx;
  std::mt19937 gen(4444);
  std::normal_distribution<double> normal;
  std::vector<Case> out;
  auto add = [&](const std::string& name, const matrix& M) { out.push_back({name, elements(M)}); };
  for (int rank = 1; rank <= 4; ++rank)
    for (int trial = 0; trial < 3; ++trial)
      add("density rank " + std::to_string(rank) + " #" + std::to_string(trial),
          random_density(ctx, 4, rank, gen));
  // Unreached coin states: zero rows and columns, so zero reflector columns.
  const std::vector<std::vector<int>> empty = {{0}, {1}, {3}, {1, 3}, {0, 2}, {0, 1, 2}, {1, 2, 3}};
  for (const std::vector<int>& e : empty)
    for (int rank : {1, 2, 4})
      add("density rank " + std::to_string(rank) + " zero rows from " + std::to_string(e[0]) +
              " (" + std::to_string(e.size()) + ")",
          random_density(ctx, 4, rank, gen, e));
  // Degenerate spectra: unshifted QR does not separate equal eigenvalues.
  const std::vector<std::vector<double>> spectra = {
      {0.5, 0.5, 0.0, 0.0},   {0.25, 0.25, 0.25, 0.25}, {0.4, 0.4, 0.1, 0.1},
      {0.7, 0.1, 0.1, 0.1},   {1.0, 0.0, 0.0, 0.0},     {0.6, -0.6, 0.3, 0.0},  // equal moduli
      {1.5, -0.2, 0.05, -2.0}};  // Hermitian, indefinite
  for (const std::vector<double>& l : spectra)
    out.push_back({"spectrum " + std::to_string(l[0]) + " " + std::to_string(l[1]) + " " +
                       std::to_string(l[2]) + " " + std::to_string(l[3]),
                   with_spectrum(ctx, gen, l)});
  add("diagonal powers of two", from_rows(ctx, 4,
                                          {{.25, 0},
                                           {0, 0},
                                           {0, 0},
                                           {0, 0},  //
                                           {0, 0},
                                           {0, 0},
                                           {0, 0},
                                           {0, 0},  //
                                           {0, 0},
                                           {0, 0},
                                           {.5, 0},
                                           {0, 0},  //
                                           {0, 0},
                                           {0, 0},
                                           {0, 0},
                                           {.25, 0}}));
  add("diagonal, negative and complex", from_rows(ctx, 4,
                                                  {{.3, 0},
                                                   {0, 0},
                                                   {0, 0},
                                                   {0, 0},  //
                                                   {0, 0},
                                                   {-.2, 0},
                                                   {0, 0},
                                                   {0, 0},  //
                                                   {0, 0},
                                                   {0, 0},
                                                   {0, .4},
                                                   {0, 0},  //
                                                   {0, 0},
                                                   {0, 0},
                                                   {0, 0},
                                                   {-.1, -.1}}));
  {
    matrix Z(4, 4);
    add("zero matrix", Z);
  }
  {
    matrix G(4, 4);  // not Hermitian: phases of every kind at every reflector
    for (int e = 0; e < 16; ++e) G.data()[e] = {normal(gen), normal(gen)};
    add("complex Gaussian", G);
  }
  {
    // Entries near 1e-150: squares near 1e-300, scales near 1e300.
    matrix T = random_density(ctx, 4, 3, gen);
    for (int e = 0; e < 16; ++e) T.data()[e] = {T.data()[e].re * 1e-150, T.data()[e].im * 1e-150};
    add("density scaled by 1e-150", T);
  }
  {
    matrix S(4, 4);  // negative zeros and a lone off-diagonal pair
    for (int e = 0; e < 16; ++e) S.data()[e] = {-0.0, -0.0};
    at(S, 1, 1) = {0.5, 0};
    at(S, 2, 2) = {0.5, 0};
    at(S, 1, 2) = {0.1, -0.2};
    at(S, 2, 1) = {0.1, 0.2};
    add("negative zeros around a 2 x 2 block", S);
  }
  // Empty rows and columns whose zeros carry either sign, in a density
  // matrix and in a complex Gaussian one (pivots in every quadrant): the
  // signs of the zeros that the reflections leave there are part of the bits.
  const std::vector<std::vector<int>> signed_empty = {{0}, {3}, {0, 1}, {1, 2}, {2, 3}, {0, 1, 3}};
  for (const std::vector<int>& e : signed_empty)
    for (int trial = 0; trial < 4; ++trial) {
      matrix S = random_density(ctx, 4, 2, gen, e);
      if (trial % 2 == 1)
        for (int i = 0; i < 16; ++i) S.data()[i] = {normal(gen), normal(gen)};
      for (int r : e)
        for (int i = 0; i < 4; ++i) {
          at(S, r, i) = {gen() % 2 ? -0.0 : 0.0, gen() % 2 ? -0.0 : 0.0};
          at(S, i, r) = {gen() % 2 ? -0.0 : 0.0, gen() % 2 ? -0.0 : 0.0};
        }
      add(std::string(trial % 2 ? "Gaussian" : "density") + " with signed zeros in " +
              std::to_string(e.size()) + " empty rows from " + std::to_string(e[0]) + " #" +
              std::to_string(trial),
          S);
    }
  // A zero column under a pivot in the third quadrant: the first term of
  // each dot product there is -0, which the sum from +0 turns into +0.
  out.push_back({"signed-zero column, third-quadrant pivot",
                 {{-0.3, -0.4},
                  {0.5, -0.2},
                  {0.1, 0.3},
                  {-0.2, 0.1},  //
                  {0.2, 0.1},
                  {0.7, 0},
                  {-0.1, 0.2},
                  {0.3, -0.3},  //
                  {0.1, -0.5},
                  {0.2, 0.2},
                  {0.4, 0},
                  {-0.6, 0.1},  //
                  {0.0, 0.0},
                  {-0.0, 0.0},
                  {-0.0, -0.0},
                  {0.0, -0.0}}});
  for (int steps : {1, 3, 8})
    out.push_back({"walk rho_c after " + std::to_string(steps), walk_rho_c(steps)});
  return out;
}

// The general engine against the 4 x 4 one: D and V to the bit. The outputs
// start from different garbage, so an element either leaves unwritten shows.
// Returns the number of subnormal values in the general engine's D and V.
int expect_same_bits(const Case& c, int iterations, lane_width width, const char* what) {
  std::vector<complex> A = c.A, Dg(16), Vg(16), Df(16), Vf(16);
  for (int e = 0; e < 16; ++e) {
    Dg[e] = Vg[e] = {std::numeric_limits<double>::quiet_NaN(), 1.0};
    Df[e] = Vf[e] = {-7.0, std::numeric_limits<double>::infinity()};
  }
  const const_matrix_view M{4, 4, A.data()};
  qr_eigenvectors(M, iterations, matrix_view{4, 4, Dg.data()}, matrix_view{4, 4, Vg.data()});
  qr_eigenvectors_4(M, iterations, matrix_view{4, 4, Df.data()}, matrix_view{4, 4, Vf.data()},
                    width);
  EXPECT_EQ(std::memcmp(Dg.data(), Df.data(), sizeof(complex) * 16), 0)
      << c.name << ", D after " << iterations << " iterations, " << what;
  EXPECT_EQ(std::memcmp(Vg.data(), Vf.data(), sizeof(complex) * 16), 0)
      << c.name << ", V after " << iterations << " iterations, " << what;
  EXPECT_EQ(std::memcmp(A.data(), c.A.data(), sizeof(complex) * 16), 0) << c.name << ": A changed";
  int subnormal = 0;
  for (const std::vector<complex>* out : {&Dg, &Vg})
    for (const complex& z : *out)
      for (double x : {z.re, z.im}) {
        // A NaN's sign and payload are not kept by compilers, which may swap
        // the operands of + and *: the inputs are chosen to stay finite.
        EXPECT_TRUE(std::isfinite(x)) << c.name << " after " << iterations;
        if (std::fpclassify(x) == FP_SUBNORMAL) ++subnormal;
      }
  return subnormal;
}

TEST(QrEigenvectors4, SameBitsAsTheGeneralEngine) {
  // Few iterations catch a wrong operation before convergence can hide it;
  // 500, what the entanglement of formation runs, passes through the
  // converged iterates whose repeated diagonals reuse their reflectors.
  int subnormal = 0;
  for (const Case& c : cases())
    for (int iterations : {1, 2, 3, 7, 60, 500}) {
      subnormal += expect_same_bits(c, iterations, lane_width::widest, "widest lanes");
      expect_same_bits(c, iterations, lane_width::two, "two lanes");
    }
  // Rank-deficient inputs drive the couplings to the zero eigenvalues below
  // the normal range, so the comparison covers gradual underflow too.
  EXPECT_GT(subnormal, 0);
}

TEST(QrEigenvectors4, QrAlgorithm2OnTheCoinMatrixGivesTheGeneralEnginesBits) {
  for (const Case& c : cases()) {
    simulation ctx;
    std::vector<complex> Dg(16), Vg(16);
    const matrix M = of_elements(c.A);
    qr_eigenvectors(M, 500, matrix_view{4, 4, Dg.data()}, matrix_view{4, 4, Vg.data()});
    matrix D(4, 4), V(4, 4);
    QR_algorithm2(M, D, V);
    EXPECT_EQ(std::memcmp(D.data(), Dg.data(), sizeof(complex) * 16), 0) << c.name;
    EXPECT_EQ(std::memcmp(V.data(), Vg.data(), sizeof(complex) * 16), 0) << c.name;
  }
}

TEST(QrEigenvectors4, EstimatesAndVectorsOfAKnownSpectrum) {
  // Independent of the general engine: U diag(0.6, 0.3, 0.1, 0) U^H gives
  // the spectrum on D's diagonal and unit eigenvectors in V's rows.
  simulation ctx;
  std::mt19937 gen(8);
  std::vector<complex> A = with_spectrum(ctx, gen, {0.6, 0.3, 0.1, 0.0});
  std::vector<complex> Db(16), Vb(16);
  const const_matrix_view M{4, 4, A.data()};
  const matrix_view D{4, 4, Db.data()}, V{4, 4, Vb.data()};
  for (lane_width width : {lane_width::widest, lane_width::two}) {
    qr_eigenvectors_4(M, 500, D, V, width);
    const double expected[4] = {0.6, 0.3, 0.1, 0.0};  // unshifted QR orders by modulus
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(at(D, k, k).re, expected[k], 1e-12) << k;
      EXPECT_NEAR(at(D, k, k).im, 0.0, 1e-12) << k;
      double residual = 0.0;  // |A e - lambda e|, e = conj(row k of V)
      for (int r = 0; r < 4; ++r) {
        complex Ae{};
        for (int c = 0; c < 4; ++c) Ae = c_sum(Ae, c_mult(at(M, r, c), c_conj(at(V, k, c))));
        const complex le = c_mult(at(D, k, k), c_conj(at(V, k, r)));
        residual = std::max(residual, std::hypot(Ae.re - le.re, Ae.im - le.im));
      }
      EXPECT_LT(residual, 1e-12) << k;
    }
  }
}

}  // namespace
}  // namespace duowalk
