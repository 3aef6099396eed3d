#include "topology/reflect.h"

namespace duowalk {

void reflect_i(context& ctx) {
  ctx.pos_coin[2 * ctx.N][0] = -1;
  ctx.pos_coin[0][0] = -1;
}

void reflect_j(context& ctx) {
  ctx.pos_coin[2 * ctx.N][1] = -1;
  ctx.pos_coin[0][1] = -1;
}

}  // namespace duowalk
