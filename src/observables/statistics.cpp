#include "observables/statistics.h"

#include <cmath>
#include <cstdlib>

#include "model/lattice.h"

namespace duowalk {

void mutual_info_Shannon(context& ctx) {
  const int t = ctx.t_counter;
  ctx.I_xy[t] = (ctx.H_y[t] + ctx.H_x[t]) - ctx.H_xy[t];
}

void mutual_info_von_Neumann(context& ctx) {
  const int t = ctx.t_counter;
  ctx.Iv_xy[t] = (ctx.S_y[t] + ctx.S_x[t]) - ctx.S_c[t];
}

}  // namespace duowalk
