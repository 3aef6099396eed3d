#include "observables/statistics.h"

#include <cmath>
#include <cstdlib>

#include "model/lattice.h"

namespace duowalk {

void mutual_info_Shannon(context& ctx) {
  const int t = ctx.t_counter;
  ctx.series.I_xy[t] = (ctx.series.H_y[t] + ctx.series.H_x[t]) - ctx.series.H_xy[t];
}

void mutual_info_von_Neumann(context& ctx) {
  const int t = ctx.t_counter;
  ctx.series.Iv_xy[t] = (ctx.series.S_y[t] + ctx.series.S_x[t]) - ctx.series.S_c[t];
}

}  // namespace duowalk
