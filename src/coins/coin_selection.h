// The coin kind code of each walker at each position (coins/coin_kinds.h;
// a code of no kind is the zero coin) and the coins built from them.
#pragma once

#include "base/random_stream.h"
#include "coins/coin_tables.h"
#include "model/description.h"
#include "model/lattice.h"

namespace duowalk {

void initialize_position_coin(const lattice& lat, coin_tables& coins);
void initialize_position_coin_altered(const lattice& lat, coin_tables& coins);
void initialize_coin_w1(const lattice& lat, coin_tables& coins);
void initialize_coin_w2(const lattice& lat, coin_tables& coins);
void copy_position_coin(coin_tables& coins);
// Marks interior positions of pos_coin_altered with the random coin at random (one
// draw per site and walker line; none where no draw can matter).
void coin_impurities(const lattice& lat, const walk& desc, coin_tables& coins, random_stream& rng);
void choose_coin_walker_1(coin_tables& coins, random_stream& rng, int k);  // into A_C
void choose_coin_walker_2(coin_tables& coins, random_stream& rng, int k);  // into B_C

}  // namespace duowalk
