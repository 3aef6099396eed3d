// The two mutual informations of instant t, from the entropies already in the
// series: Shannon's of the positions (bits) and von Neumann's (natural log).
// The means, covariance, mean distance and Shannon entropies themselves come
// from the walk's one pass over the rows of an instant (walk/observe.h).
#pragma once

#include "model/series.h"

namespace duowalk {

void mutual_info_Shannon(series_set& series, int t);
void mutual_info_von_Neumann(series_set& series, int t);

}  // namespace duowalk
