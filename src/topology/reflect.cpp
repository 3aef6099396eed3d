#include "topology/reflect.h"

namespace duowalk {

void reflect_i(context& ctx) {
  ctx.coins.pos_coin[2 * ctx.lat.N][0] = -1;
  ctx.coins.pos_coin[0][0] = -1;
}

void reflect_j(context& ctx) {
  ctx.coins.pos_coin[2 * ctx.lat.N][1] = -1;
  ctx.coins.pos_coin[0][1] = -1;
}

}  // namespace duowalk
