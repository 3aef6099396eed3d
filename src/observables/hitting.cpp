#include "observables/hitting.h"

namespace duowalk {

void initialize_measure_ij(context& ctx) {
  if (ctx.dim > 0) {
    ctx.i_0.assign(static_cast<std::size_t>(ctx.dim), 0);
    ctx.j_0.assign(static_cast<std::size_t>(ctx.dim), 0);
  }
}

}  // namespace duowalk
