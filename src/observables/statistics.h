// Position statistics of the instant t_counter: means, covariance, mean
// distance, Shannon entropies (bits) and the two mutual informations.
#pragma once

#include "model/context.h"

namespace duowalk {

void mean_value_xy(context& ctx, const state& s);
void covariance_xy(context& ctx, const state& s);
void mean_distance_xy(context& ctx, const state& s);
void entropy_x(context& ctx);
void entropy_y(context& ctx);
void entropy_xy(context& ctx);
void mutual_info_Shannon(context& ctx);
void mutual_info_von_Neumann(context& ctx);

}  // namespace duowalk
