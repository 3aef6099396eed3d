// The coin half of a step written out as its plain form: the 4 x 4 joint coin
// of every node built as a Kronecker product and multiplied in, the
// ready-made 4 x 4 coins, and the uniform draws of positions and signs.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

// The literal coin step: prepare_coins, the 4 x 4 joint coin built per node
// with kron_A_B, scratch[n] = random_coin cur[n], then cur = scratch.
void coin2D(const lattice& lat, const walk& desc, coin_tables& coins, random_stream& rng,
            state& cur, state& scratch);
void kron_A_B(coin_tables& coins, const matrix& A, const matrix& B);  // into random_coin
void kron(matrix& D, const matrix& A, const matrix& B);
void Hadamard2D(coin_tables& coins);
void Grover2D(coin_tables& coins);
void random_matrix_2D(coin_tables& coins, random_stream& rng);
void reflect_coin_2D(coin_tables& coins, matrix& M);
double random_0_Nodes(const lattice& lat, random_stream& rng);
double random_01_1(random_stream& rng);

}  // namespace duowalk
