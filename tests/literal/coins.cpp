#include "literal/coins.h"

#include <cstdlib>

#include "coins/coin_catalogue.h"
#include "coins/joint_coin.h"
#include "model/lattice.h"
#include "model/reach.h"

namespace duowalk {

void coin2D(const lattice& lat, const walk& desc, coin_tables& coins, random_stream& rng,
            state& cur, state& scratch) {
  prepare_coins(lat, desc, coins, rng);
  const int N = lat.N;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int n = biject(lat, i, j);
      reset_matrix(coins.random_coin);
      kron_A_B(coins, coins.coins_w1[i + N], coins.coins_w2[j + N]);
      matrix_mult(node_vector(scratch, n), coins.random_coin, node_vector(cur, n));
    }
  copy_state(cur, scratch);
  forget_reach(cur);  // written node by node
  forget_reach(scratch);
}

// A acts on the high part of the index and B on the low part: element (2, 1) has a = 1, b = 0, c =
// 0, d = 1 and is A(1, 0) B(0, 1).
void kron_A_B(coin_tables& coins, const matrix& A, const matrix& B) {
  matrix& M = coins.random_coin;
  // Element (2a + b, 2c + d) = A(a, c) B(b, d).
  at(M, 0, 0) = c_mult(at(A, 0, 0), at(B, 0, 0));
  at(M, 0, 1) = c_mult(at(A, 0, 0), at(B, 0, 1));
  at(M, 0, 2) = c_mult(at(A, 0, 1), at(B, 0, 0));
  at(M, 0, 3) = c_mult(at(A, 0, 1), at(B, 0, 1));
  at(M, 1, 0) = c_mult(at(A, 0, 0), at(B, 1, 0));
  at(M, 1, 1) = c_mult(at(A, 0, 0), at(B, 1, 1));
  at(M, 1, 2) = c_mult(at(A, 0, 1), at(B, 1, 0));
  at(M, 1, 3) = c_mult(at(A, 0, 1), at(B, 1, 1));
  at(M, 2, 0) = c_mult(at(A, 1, 0), at(B, 0, 0));
  at(M, 2, 1) = c_mult(at(A, 1, 0), at(B, 0, 1));
  at(M, 2, 2) = c_mult(at(A, 1, 1), at(B, 0, 0));
  at(M, 2, 3) = c_mult(at(A, 1, 1), at(B, 0, 1));
  at(M, 3, 0) = c_mult(at(A, 1, 0), at(B, 1, 0));
  at(M, 3, 1) = c_mult(at(A, 1, 0), at(B, 1, 1));
  at(M, 3, 2) = c_mult(at(A, 1, 1), at(B, 1, 0));
  at(M, 3, 3) = c_mult(at(A, 1, 1), at(B, 1, 1));
}

void kron(matrix& D, const matrix& A, const matrix& B) {
  // The inner loop runs over B's row count: B is square.
  for (int i = 0; i < A.rows(); ++i)
    for (int j = 0; j < A.cols(); ++j)
      for (int k = 0; k < B.rows(); ++k)
        for (int l = 0; l < B.rows(); ++l)
          at(D, i * B.rows() + k, j * B.cols() + l) = c_mult(at(A, i, j), at(B, k, l));
}

void Hadamard2D(coin_tables& coins) {
  static constexpr double h[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) at(coins.random_coin, r, c).re = 0.5 * h[r][c];
}

// The elements are 2/4 minus the identity: 0.5 off the diagonal and 0.5 - 1 = -0.5 on it.
void Grover2D(coin_tables& coins) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) at(coins.random_coin, r, c).re = r == c ? -0.5 : 0.5;
}

void random_matrix_2D(coin_tables& coins, random_stream& rng) {
  matrix A(2, 2), B(2, 2);
  random_matrix_1D(rng, A);
  random_matrix_1D(rng, B);
  kron_A_B(coins, A, B);
}

void reflect_coin_2D(coin_tables& /*coins*/, matrix& M) {
  matrix R(2, 2), I(2, 2), K1(4, 4), K2(4, 4);
  identity(I);
  reflect_coin_1D(R);
  kron(K1, R, I);
  kron(K2, I, R);
  matrix_mult(M, K2, K1);  // (I (x) R)(R (x) I) = R (x) R
}

double random_0_Nodes(const lattice& lat, random_stream& rng) {
  return static_cast<double>(rng.next()) / 2147483647.0 * static_cast<double>(lat.Nodes);
}

double random_01_1(random_stream& rng) {
  const double x = random_0_1(rng);
  const double y = random_0_1(rng);
  return y < 0.5 ? -x : x;
}

}  // namespace duowalk
