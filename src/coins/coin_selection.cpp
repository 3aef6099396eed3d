#include "coins/coin_selection.h"

#include "coins/coin_catalogue.h"
#include "coins/step_draws.h"

namespace duowalk {

void initialize_position_coin(context& ctx) {
  ctx.coins.pos_coin.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), {0, 0});
}

void initialize_position_coin_altered(context& ctx) {
  ctx.coins.pos_coin_altered.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), {0, 0});
}

void initialize_coin_w1(context& ctx) {
  ctx.coins.coins_w1.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), matrix{});
  for (matrix& m : ctx.coins.coins_w1) new_matrix(&m, 2, 2);
  ctx.coins.coins_built.valid = false;
}

void initialize_coin_w2(context& ctx) {
  ctx.coins.coins_w2.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), matrix{});
  for (matrix& m : ctx.coins.coins_w2) new_matrix(&m, 2, 2);
  ctx.coins.coins_built.valid = false;
}

void copy_position_coin(context& ctx) { ctx.coins.pos_coin_altered = ctx.coins.pos_coin; }

void coin_impurities(context& ctx) {
  if (!step_draws_matter(ctx)) return;  // both rates are zero or below: nothing is marked
  const int N = ctx.lat.N;
  if (ctx.desc.different_line == 1) {
    for (int x = -N + 1; x <= N - 1; ++x) {
      const int k = x + N;
      if (random_0_1() < ctx.desc.index_coin_imp_1) ctx.coins.pos_coin_altered[k][0] = 3;
      if (random_0_1() < ctx.desc.index_coin_imp_2) ctx.coins.pos_coin_altered[k][1] = 3;
    }
  } else {
    for (int x = -N + 1; x <= N - 1; ++x) {
      const int k = x + N;
      if (random_0_1() < ctx.desc.index_coin_imp_1) {
        ctx.coins.pos_coin_altered[k][0] = 3;
        ctx.coins.pos_coin_altered[k][1] = 3;
      }
    }
  }
}

namespace {

// Builds the coin of one walker at position index k from its working code.
void build_coin(context& ctx, int k, int walker, matrix M) {
  reset_matrix(&M);
  switch (ctx.coins.pos_coin_altered[k][walker]) {
    case -2: identity(M); break;
    case -1: reflect_coin_1D(M); break;
    case 0: Hadamard1D(M); break;
    case 1: Grover1D(M); break;
    case 3: random_matrix_1D(M); break;
    case 4:
      if (walker == 0)
        random_matrix_1D_21(ctx, k, M);
      else
        random_matrix_1D_22(ctx, k, M);
      break;
    case 5: copy_matrix(M, walker == 0 ? ctx.coins.randomt_1 : ctx.coins.randomt_2); break;
    default: break;  // code 2 and unknown codes: the zero coin
  }
}

}  // namespace

void choose_coin_walker_1(context& ctx, int k) { build_coin(ctx, k, 0, ctx.coins.A_C); }
void choose_coin_walker_2(context& ctx, int k) { build_coin(ctx, k, 1, ctx.coins.B_C); }

}  // namespace duowalk
