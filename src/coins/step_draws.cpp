/*
 * Tells from the rates, flags and base codes whether random numbers can affect a step, which lets
 * coin_impurities skip its draws and prepare_coins keep earlier coins.
 */
#include "coins/step_draws.h"

#include "coins/coin_kinds.h"

namespace duowalk {

namespace {

// Whether a walker's coin is redrawn at some position every step.
bool redrawn_coin(const coin_tables& coins, int walker) {
  for (const auto& codes : coins.pos_coin)
    if (coin_kind_of_code(codes[walker]).draws > 0) return true;
  return false;
}

}  // namespace

bool coins_drawn_per_step(const walk& desc, const coin_tables& coins) {
  // On a shared line walker 2 takes walker 1's coins, so its own rate and codes are left out.
  const bool two_lines = desc.different_line != line_mode::shared;
  return desc.walker1.impurity_rate > 0.0 || (two_lines && desc.walker2.impurity_rate > 0.0) ||
         redrawn_coin(coins, 0) || (two_lines && redrawn_coin(coins, 1));
}

bool step_draws_matter(const walk& desc, const coin_tables& coins) {
  const bool two_lines = desc.different_line != line_mode::shared;
  return desc.walker1.link_rate > 0.0 || (two_lines && desc.walker2.link_rate > 0.0) ||
         desc.walker1.per_step_coin || desc.walker2.per_step_coin ||
         coins_drawn_per_step(desc, coins);
}

}  // namespace duowalk
