/*
 * Holds each walker's coin code per position and turns it into a 2 x 2 coin. In a step,
 * prepare_coins copies the base codes over the working ones, lets coin_impurities overwrite some,
 * then builds the coins position by position in A_C and B_C, copying each out before the next
 * build.
 */
#include "coins/coin_selection.h"

#include "coins/coin_catalogue.h"
#include "coins/coin_kinds.h"
#include "coins/step_draws.h"

namespace duowalk {

void initialize_position_coin(const lattice& lat, coin_tables& coins) {
  coins.pos_coin.assign(static_cast<std::size_t>(lat.Nodes1D), {0, 0});
}

void initialize_position_coin_altered(const lattice& lat, coin_tables& coins) {
  coins.pos_coin_altered.assign(static_cast<std::size_t>(lat.Nodes1D), {0, 0});
}

void initialize_coin_w1(const lattice& lat, coin_tables& coins) {
  coins.coins_w1.assign(static_cast<std::size_t>(lat.Nodes1D), matrix(2, 2));
  // Makes the comparison in prepare_coins fail, so the zeroed table is filled at the next step.
  coins.coins_built.valid = false;
}

void initialize_coin_w2(const lattice& lat, coin_tables& coins) {
  coins.coins_w2.assign(static_cast<std::size_t>(lat.Nodes1D), matrix(2, 2));
  coins.coins_built.valid = false;
}

// Also wipes the impurities marked in the previous step.
void copy_position_coin(coin_tables& coins) { coins.pos_coin_altered = coins.pos_coin; }

void coin_impurities(const lattice& lat, const walk& desc, coin_tables& coins, random_stream& rng) {
  if (!step_draws_matter(desc, coins)) return;  // both rates are zero or below: nothing is marked
  const int N = lat.N;
  const int impurity = code_of(coin_kind::random);
  if (desc.different_line == line_mode::separate) {
    // With N = 2, x runs from -1 to 1 and k from 1 to 3: the end positions 0 and 4 are never
    // marked.
    for (int x = -N + 1; x <= N - 1; ++x) {
      const int k = x + N;
      if (random_0_1(rng) < desc.walker1.impurity_rate) coins.pos_coin_altered[k][0] = impurity;
      if (random_0_1(rng) < desc.walker2.impurity_rate) coins.pos_coin_altered[k][1] = impurity;
    }
  } else {
    for (int x = -N + 1; x <= N - 1; ++x) {
      const int k = x + N;
      // One draw marks both walkers, and walker 2's rate is not read.
      if (random_0_1(rng) < desc.walker1.impurity_rate) {
        coins.pos_coin_altered[k][0] = impurity;
        coins.pos_coin_altered[k][1] = impurity;
      }
    }
  }
}

namespace {

// Builds the coin of one walker at position index k from its working code.
void build_coin(coin_tables& coins, random_stream& rng, int k, int walker, matrix& M) {
  reset_matrix(M);
  coin_kind_of_code(coins.pos_coin_altered[k][walker]).build(coins, rng, k, walker, M);
}

}  // namespace

void choose_coin_walker_1(coin_tables& coins, random_stream& rng, int k) {
  build_coin(coins, rng, k, 0, coins.A_C);
}
void choose_coin_walker_2(coin_tables& coins, random_stream& rng, int k) {
  build_coin(coins, rng, k, 1, coins.B_C);
}

}  // namespace duowalk
