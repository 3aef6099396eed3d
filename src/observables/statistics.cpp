/*
 * Adds the two walkers' entropies at t and subtracts a third, so all three must already be stored.
 */
#include "observables/statistics.h"

namespace duowalk {

void mutual_info_Shannon(series_set& series, int t) {
  series.I_xy[t] = (series.H_y[t] + series.H_x[t]) - series.H_xy[t];
}

void mutual_info_von_Neumann(series_set& series, int t) {
  series.Iv_xy[t] = (series.S_y[t] + series.S_x[t]) - series.S_c[t];
}

}  // namespace duowalk
