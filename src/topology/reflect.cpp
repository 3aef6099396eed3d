/*
 * Writes the flip code at indices 0 and 2N, positions -N and N, in column 0 for reflect_i and 1
 * for reflect_j.
 */
#include "topology/reflect.h"

#include "model/coin_kind.h"

namespace duowalk {

void reflect_i(const lattice& lat, coin_tables& coins) {
  coins.pos_coin[2 * lat.N][0] = code_of(coin_kind::flip);
  coins.pos_coin[0][0] = code_of(coin_kind::flip);
}

void reflect_j(const lattice& lat, coin_tables& coins) {
  coins.pos_coin[2 * lat.N][1] = code_of(coin_kind::flip);
  coins.pos_coin[0][1] = code_of(coin_kind::flip);
}

}  // namespace duowalk
