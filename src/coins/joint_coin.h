// The coin half of a step: each walker's coin per position, and the joint
// coin A (x) B at every node (walker 1 the major factor).
#pragma once

#include "run/context.h"

namespace duowalk {

// Working codes, impurities and the per-position coins coins_w1 / coins_w2 of
// this step, with every random draw of the coin half in its fixed order.
void prepare_coins(context& ctx);
// out[n] = (coins_w1[i] (x) coins_w2[j]) cur[n] at every node, without forming
// the 4 x 4 matrix. cur is only read; out is fully written.
void apply_joint_coin(context& ctx, const state& cur, state& out);
// The literal coin step: prepare_coins, the 4 x 4 joint coin built per node
// with kron_A_B, scratch[n] = random_coin cur[n], then cur = scratch.
void coin2D(context& ctx, state& cur, state& scratch);

void kron_A_B(context& ctx, const matrix& A, const matrix& B);  // into random_coin
void kron(matrix D, const matrix& A, const matrix& B);
void Hadamard2D(context& ctx);
void Grover2D(context& ctx);
void random_matrix_2D(context& ctx);
void reflect_coin_2D(context& ctx, matrix M);

}  // namespace duowalk
