// Quantum discord from a position measurement of walker 1: the outcome-
// weighted entropy of walker 2's conditional position states.
#pragma once

#include "run/context.h"

namespace duowalk {

void Truncated_position_measurement(context& ctx, int a, matrix Y);
void normalize_truncated_position_measurement(matrix Y, double p);
void entropy_truncated_measurements(context& ctx, int t);
void quantum_discord_calc(context& ctx, int t);

}  // namespace duowalk
