// The coin half of a step: each walker's coin per position, and the joint
// coin A (x) B at every node (walker 1 the major factor).
#pragma once

#include "base/complex.h"
#include "base/random_stream.h"
#include "coins/coin_tables.h"
#include "model/description.h"
#include "model/lattice.h"
#include "model/state.h"

namespace duowalk {

// m0 x0 + m1 x1: one row of a 2 x 2 coin acting on a pair of amplitudes.
inline complex row_times_pair(complex m0, complex m1, complex x0, complex x1) {
  return complex{m0.re * x0.re - m0.im * x0.im + m1.re * x1.re - m1.im * x1.im,
                 m0.re * x0.im + m0.im * x0.re + m1.re * x1.im + m1.im * x1.re};
}

// u = (A (x) B) v for one node, A and B 2 x 2 column-major: walker 2's coin on
// the pairs (2a, 2a + 1), then walker 1's on the pairs (b, 2 + b).
inline void joint_coin_node(const complex* A, const complex* B, const complex* v, complex u[4]) {
  const complex w0 = row_times_pair(B[0], B[2], v[0], v[1]);
  const complex w1 = row_times_pair(B[1], B[3], v[0], v[1]);
  const complex w2 = row_times_pair(B[0], B[2], v[2], v[3]);
  const complex w3 = row_times_pair(B[1], B[3], v[2], v[3]);
  u[0] = row_times_pair(A[0], A[2], w0, w2);
  u[1] = row_times_pair(A[0], A[2], w1, w3);
  u[2] = row_times_pair(A[1], A[3], w0, w2);
  u[3] = row_times_pair(A[1], A[3], w1, w3);
}

// True when every coin of this step (coins_w1, coins_w2) has zero imaginary parts.
bool coins_are_real(const coin_tables& coins);

// Walker 1's and walker 2's per-step coins, drawn after the step's links.
void draw_per_step_coins(const walk& desc, coin_tables& coins, random_stream& rng);
// Working codes, impurities and the per-position coins coins_w1 / coins_w2 of
// this step, with every random draw of the coin half in its fixed order. The
// coins are built again only where this step may change them (a draw, or
// other codes or per-step coins than the last build's); each build counts
// in ctx.coins.coins_revision.
void prepare_coins(const lattice& lat, const walk& desc, coin_tables& coins, random_stream& rng);
// out[n] = (coins_w1[i] (x) coins_w2[j]) cur[n] at every node, without forming
// the 4 x 4 matrix. cur is only read; out is fully written.
void apply_joint_coin(const lattice& lat, const coin_tables& coins, const state& cur, state& out);
// The same at the nodes of box only; out's other nodes and its reach are
// left as they are.
void apply_joint_coin(const lattice& lat, const coin_tables& coins, const state& cur, state& out,
                      const reach_box& box);


}  // namespace duowalk
