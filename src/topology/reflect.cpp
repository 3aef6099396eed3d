#include "topology/reflect.h"

namespace duowalk {

void reflect_i(const lattice& lat, coin_tables& coins) {
  coins.pos_coin[2 * lat.N][0] = -1;
  coins.pos_coin[0][0] = -1;
}

void reflect_j(const lattice& lat, coin_tables& coins) {
  coins.pos_coin[2 * lat.N][1] = -1;
  coins.pos_coin[0][1] = -1;
}

}  // namespace duowalk
