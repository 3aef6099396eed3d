// Position statistics of the instant t_counter: means, covariance, mean
// distance, Shannon entropies (bits) and the two mutual informations.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

void mutual_info_Shannon(context& ctx);
void mutual_info_von_Neumann(context& ctx);

}  // namespace duowalk
