// Several steps of the walk on the plain torus in one sweep over the rows.
//
// Once the state fills the torus it is far larger than the caches, and a step
// reads and writes all of it at the speed of memory. The coin and the shift
// move each amplitude to walker 1's row p - 1 or p + 1, so row r after step j
// is final as soon as step j has done rows r - 1 and r + 1 of the state
// before it. A sweep down the rows can then make step 1 at row p, step 2 at
// row p - 1, ..., step k at row p - k + 1, and observe each instant's rows as
// they become final: every row is brought from memory once for k steps. The
// two state buffers take turns as each step's input and output, so a row is
// overwritten only once every step and instant that reads it is done; each
// thread sweeps its own run of rows, and the rows around the seam between
// two runs are made by the thread of the first of them as soon as its run is
// done. Every row is made and observed with the same operations as by one
// step at a time.
#pragma once

#include "walk/simulation.h"

namespace duowalk {

// How many of the instants t, t + 1, ... (at most `left`, at most
// ctx.engine.steps_per_sweep) the walk loop can make in one sweep: 1 unless the
// base moves are the closed torus (no permanent broken link; walls are
// coins, and random and fixed broken links are computed with the moves), no
// observable switched on reads the state itself (model/observables.h: S_x,
// S_y, E_f, the discord, the hitting measurement), and the state already
// fills the whole torus.
int instants_in_one_sweep(simulation& ctx, int left);
// The instants t .. t + count - 1, each the step of the one before followed
// by its observables: the same numbers, random draws and state as `count`
// calls of step_and_record, from t on. They go in one sweep up to a step
// whose broken links send two moves into one slot, which is made on its
// own; the rest follow it.
void steps_and_record(simulation& ctx, int t, int count);

}  // namespace duowalk
