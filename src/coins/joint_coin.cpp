#include "coins/joint_coin.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "coins/coin_catalogue.h"
#include "coins/coin_selection.h"
#include "coins/step_draws.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/reach.h"

namespace duowalk {

void draw_per_step_coins(context& ctx) {
  if (ctx.varying_coin_each_step_1 == 1) random_matrix_1D_31(ctx, 0, ctx.randomt_1);
  if (ctx.varying_coin_each_step_2 == 1) random_matrix_1D_32(ctx, 0, ctx.randomt_2);
}

namespace {

context::coin_inputs inputs_of_coins(const context& ctx) {
  context::coin_inputs in;
  in.valid = true;
  in.codes = ctx.pos_coin_altered;
  for (int e = 0; e < 4; ++e) {
    if (ctx.randomt_1.data != nullptr) {
      in.per_step[2 * e] = std::bit_cast<std::uint64_t>(ctx.randomt_1.data[e].re);
      in.per_step[2 * e + 1] = std::bit_cast<std::uint64_t>(ctx.randomt_1.data[e].im);
    }
    if (ctx.randomt_2.data != nullptr) {
      in.per_step[8 + 2 * e] = std::bit_cast<std::uint64_t>(ctx.randomt_2.data[e].re);
      in.per_step[8 + 2 * e + 1] = std::bit_cast<std::uint64_t>(ctx.randomt_2.data[e].im);
    }
  }
  in.different_line = ctx.different_line;
  return in;
}

}  // namespace

void prepare_coins(context& ctx) {
  copy_position_coin(ctx);
  coin_impurities(ctx);
  // Where no coin is drawn at this step, the coins follow from the codes and
  // the per-step coins alone: the previous step's still hold if those match.
  context::coin_inputs in = inputs_of_coins(ctx);
  if (!coins_drawn_per_step(ctx) && in == ctx.coins_built) return;
  ctx.coins_built = std::move(in);
  ++ctx.coins_revision;
  for (int k = 0; k <= 2 * ctx.N; ++k) {
    choose_coin_walker_1(ctx, k);
    copy_matrix(ctx.coins_w1[k], ctx.A_C);
    if (ctx.different_line != 0) {
      choose_coin_walker_2(ctx, k);
      copy_matrix(ctx.coins_w2[k], ctx.B_C);
    } else {
      // One shared line: walker 2 meets walker 1's coin, random draw included.
      copy_matrix(ctx.coins_w2[k], ctx.A_C);
    }
  }
}

bool coins_are_real(const context& ctx) {
  for (const std::vector<matrix>* coins : {&ctx.coins_w1, &ctx.coins_w2})
    for (const matrix& m : *coins)
      for (int e = 0; e < 4; ++e)
        if (m.data[e].im != 0.0) return false;
  return true;
}

void apply_joint_coin(context& ctx, const state& cur, state& out, const reach_box& box) {
  if (empty_reach(box)) return;
  const int n1 = ctx.Nodes1D;
  const complex* in = cur.amp.data();
  complex* res = out.amp.data();
  const int rows = box.hi1 - box.lo1 + 1;
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * (box.hi2 - box.lo2 + 1);
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
  for (int p = box.lo1; p <= box.hi1; ++p) {
    const complex* A = ctx.coins_w1[p].data;
    const std::size_t base = static_cast<std::size_t>(p) * n1;
    for (int q = box.lo2; q <= box.hi2; ++q)
      joint_coin_node(A, ctx.coins_w2[q].data, in + (base + q) * 4, res + (base + q) * 4);
  }
}

void apply_joint_coin(context& ctx, const state& cur, state& out) {
  apply_joint_coin(ctx, cur, out, full_reach(ctx.Nodes1D));
  out.reach = cur.reach;  // a coin keeps every empty node empty
}

void coin2D(context& ctx, state& cur, state& scratch) {
  prepare_coins(ctx);
  const int N = ctx.N;
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int n = biject(ctx, i, j);
      reset_matrix(&ctx.random_coin);
      kron_A_B(ctx, ctx.coins_w1[i + N], ctx.coins_w2[j + N]);
      matrix_mult(node_vector(scratch, n), ctx.random_coin, node_vector(cur, n));
    }
  copy_state(cur, scratch);
  forget_reach(cur);  // written node by node
  forget_reach(scratch);
}

void kron_A_B(context& ctx, const matrix& A, const matrix& B) {
  matrix& M = ctx.random_coin;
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

void kron(matrix D, const matrix& A, const matrix& B) {
  // The inner loop runs over B's row count: B is square.
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j)
      for (int k = 0; k < B.rows; ++k)
        for (int l = 0; l < B.rows; ++l)
          at(D, i * B.rows + k, j * B.cols + l) = c_mult(at(A, i, j), at(B, k, l));
}

void Hadamard2D(context& ctx) {
  static constexpr double h[4][4] = {
      {1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) at(ctx.random_coin, r, c).re = 0.5 * h[r][c];
}

void Grover2D(context& ctx) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) at(ctx.random_coin, r, c).re = r == c ? -0.5 : 0.5;
}

void random_matrix_2D(context& ctx) {
  matrix A, B;
  new_matrix(&A, 2, 2);
  new_matrix(&B, 2, 2);
  random_matrix_1D(A);
  random_matrix_1D(B);
  kron_A_B(ctx, A, B);
  erase_matrix(&A);
  erase_matrix(&B);
}

void reflect_coin_2D(context& ctx, matrix M) {
  matrix R, I, K1, K2;
  new_matrix(&R, 2, 2);
  new_matrix(&I, 2, 2);
  new_matrix(&K1, 4, 4);
  new_matrix(&K2, 4, 4);
  identity(I);
  reflect_coin_1D(R);
  kron(K1, R, I);
  kron(K2, I, R);
  matrix_mult(M, K2, K1);  // (I (x) R)(R (x) I) = R (x) R
  erase_matrix(&R);
  erase_matrix(&I);
  erase_matrix(&K1);
  erase_matrix(&K2);
}

}  // namespace duowalk
