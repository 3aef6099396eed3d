// Coin kind codes per walker and position: -2 identity, -1 reflecting flip,
// 0 Hadamard, 1 Grover, 2 zero coin, 3 fully random, 4 position-range random,
// 5 per-step coin; any other value is the zero coin.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

void initialize_position_coin(context& ctx);
void initialize_position_coin_altered(context& ctx);
void initialize_coin_w1(context& ctx);
void initialize_coin_w2(context& ctx);
void copy_position_coin(context& ctx);
// Marks interior positions of pos_coin_altered with code 3 at random (one
// draw per site and walker line; none where no draw can matter).
void coin_impurities(context& ctx);
void choose_coin_walker_1(context& ctx, int k);  // into A_C
void choose_coin_walker_2(context& ctx, int k);  // into B_C

}  // namespace duowalk
