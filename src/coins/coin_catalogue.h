// Single-walker 2 x 2 coins: Hadamard, Grover, the reflecting flip and the
// three-angle coin U(theta, phi, psi), and the one uniform random source of
// the walk. Every routine writes into a zeroed 2 x 2 matrix of the caller's.
#pragma once

#include "base/matrix.h"
#include "base/random_stream.h"
#include "coins/coin_tables.h"

namespace duowalk {

// rand() / 2147483647.0, in [0, 1] with both ends included.
double random_0_1(random_stream& rng);

void Hadamard1D(matrix& M);
void Grover1D(matrix& M);
void reflect_coin_1D(matrix& M);
// U = [[e^{i psi} cos t, e^{i phi} sin t], [e^{-i phi} sin t, -e^{-i psi} cos t]].
void three_angle_coin(matrix& M, double theta, double phi, double psi);
// Angles uniform in [0, pi/2], drawn psi, phi, theta in that order.
void random_matrix_1D(random_stream& rng, matrix& M);
// Angles drawn theta, phi, psi from record k of range1 / range2 / range1_fixed / range2_fixed.
void random_matrix_1D_21(const coin_tables& coins, random_stream& rng, int k, matrix& M);
void random_matrix_1D_22(const coin_tables& coins, random_stream& rng, int k, matrix& M);
void random_matrix_1D_31(const coin_tables& coins, random_stream& rng, int k, matrix& M);
void random_matrix_1D_32(const coin_tables& coins, random_stream& rng, int k, matrix& M);

}  // namespace duowalk
