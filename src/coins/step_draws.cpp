#include "coins/step_draws.h"

namespace duowalk {

namespace {

// Whether a walker's coin is redrawn at some position every step.
bool redrawn_coin(const context& ctx, int walker) {
  for (const auto& codes : ctx.coins.pos_coin)
    if (codes[walker] == 3 || codes[walker] == 4) return true;
  return false;
}

}  // namespace

bool coins_drawn_per_step(const context& ctx) {
  const bool two_lines = ctx.desc.different_line != 0;
  return ctx.desc.index_coin_imp_1 > 0.0 || (two_lines && ctx.desc.index_coin_imp_2 > 0.0) ||
         redrawn_coin(ctx, 0) || (two_lines && redrawn_coin(ctx, 1));
}

bool step_draws_matter(const context& ctx) {
  const bool two_lines = ctx.desc.different_line != 0;
  return ctx.desc.index_brokenlink_imp_1 > 0.0 || (two_lines && ctx.desc.index_brokenlink_imp_2 > 0.0) ||
         ctx.desc.varying_coin_each_step_1 == 1 || ctx.desc.varying_coin_each_step_2 == 1 ||
         coins_drawn_per_step(ctx);
}

}  // namespace duowalk
