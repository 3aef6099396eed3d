/*
 * Fills 2 x 2 coins in place. The fixed coins write constants; the random ones scale three draws
 * from the caller's stream to angles and hand them to three_angle_coin.
 */
#include "coins/coin_catalogue.h"

#include <cmath>
#include <cstdlib>

namespace duowalk {

double random_0_1(random_stream& rng) { return rng.uniform_0_1(); }

// Only real parts are written here and in Grover1D, so M must come in with zero imaginary parts.
void Hadamard1D(matrix& M) {
  const double h = 1.0 / std::sqrt(2.0);
  at(M, 0, 0).re = h;
  at(M, 0, 1).re = h;
  at(M, 1, 0).re = h;
  at(M, 1, 1).re = -1.0 / std::sqrt(2.0);
}

void Grover1D(matrix& M) {
  at(M, 0, 0).re = 0.0;
  at(M, 0, 1).re = 1.0;
  at(M, 1, 0).re = 1.0;
  at(M, 1, 1).re = 0.0;
}

void reflect_coin_1D(matrix& M) {
  at(M, 0, 0) = complex{0.0, 0.0};
  at(M, 0, 1) = complex{1.0, 0.0};
  at(M, 1, 0) = complex{1.0, 0.0};
  at(M, 1, 1) = complex{0.0, 0.0};
}

void three_angle_coin(matrix& M, double theta, double phi, double psi) {
  const double ct = std::cos(theta), st = std::sin(theta);
  at(M, 0, 0) = c_mult(complex{std::cos(psi), std::sin(psi)}, complex{ct, 0.0});
  at(M, 0, 1) = c_mult(complex{std::cos(phi), std::sin(phi)}, complex{st, 0.0});
  at(M, 1, 0) = c_mult(complex{std::cos(phi), -std::sin(phi)}, complex{st, 0.0});
  at(M, 1, 1) = c_mult(complex{std::cos(psi), -std::sin(psi)}, complex{-1.0 * ct, 0.0});
}

void random_matrix_1D(random_stream& rng, matrix& M) {
  // Separate statements fix the order of the draws; as arguments of one call it would be
  // unspecified, and a seed could give other coins.
  const double r1 = random_0_1(rng);
  const double r2 = random_0_1(rng);
  const double r3 = random_0_1(rng);
  const double psi = r1 * pi / 2;
  const double phi = r2 * pi / 2;
  const double theta = r3 * pi / 2;
  three_angle_coin(M, theta, phi, psi);
}

namespace {

// R holds the bounds in pairs for theta, phi and psi. Bounds 0.2 and 0.6 with a draw of 0.5 give
// 0.4; equal bounds fix the angle but still use up a draw.
void ranged_coin(random_stream& rng, const angle_bounds& R, matrix& M) {
  const double theta = R[0] + random_0_1(rng) * (R[1] - R[0]);
  const double phi = R[2] + random_0_1(rng) * (R[3] - R[2]);
  const double psi = R[4] + random_0_1(rng) * (R[5] - R[4]);
  three_angle_coin(M, theta, phi, psi);
}

}  // namespace

void random_matrix_1D_21(const coin_tables& coins, random_stream& rng, int k, matrix& M) {
  ranged_coin(rng, coins.range1[k], M);
}
void random_matrix_1D_22(const coin_tables& coins, random_stream& rng, int k, matrix& M) {
  ranged_coin(rng, coins.range2[k], M);
}
void random_matrix_1D_31(const coin_tables& coins, random_stream& rng, int k, matrix& M) {
  ranged_coin(rng, coins.range1_fixed[k], M);
}
void random_matrix_1D_32(const coin_tables& coins, random_stream& rng, int k, matrix& M) {
  ranged_coin(rng, coins.range2_fixed[k], M);
}

}  // namespace duowalk
