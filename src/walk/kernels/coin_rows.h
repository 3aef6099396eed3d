// The coin-and-shift row kernels: every node of one walker-1 row of a box
// gets its joint coin and its four post-coin amplitudes go to their
// destinations by the moves. One file per vector width (coin_rows_128.cpp,
// _256, _512) makes the arithmetic, each width the same operations in the
// same order; walk/kernels/row_kernels.h picks the width's table.
#pragma once

#include <variant>
#include <vector>

#include "base/complex.h"
#include "coins/coin_vectors.h"
#include "model/reach.h"
#include "walk/kernels/row_moves.h"

namespace duowalk {

// How many nodes ahead the next input is asked for while this one is coined.
inline constexpr int prefetch_nodes = 32;

// Each walker's coin at every position for this step, in the layout of one kernel.
template <class A, class B>
struct step_coins {
  std::vector<A> w1;
  std::vector<B> w2;
};
// The kernel layouts, in the order of kernel_coins' alternatives.
enum layout_kind { real_pairs_kind, complex_pairs_kind, real_quads, complex_quads, real_crossed };

// The coins of one build (prepare_coins) in the layout of the kernel that
// read them first, kept by the engine until the coins are built again.
struct kernel_coins {
  long revision = -1;  // the build: coin_tables::coins_revision
  std::variant<step_coins<real_coin_pairs, real_coin_pairs>,
               step_coins<complex_coin_pairs, complex_coin_pairs>,
               step_coins<real_coin_quads_A, real_coin_quads_B>,
               step_coins<complex_coin_quads_A, complex_coin_quads_B>,
               step_coins<real_coin_quads_A, real_coin_crossed_B>>
      coins;
};

// Row p of box b of `in` coined by `coins` (in the layout the kernel takes)
// and moved into res.
template <class Moves>
using coin_row_fn = void (*)(const kernel_coins& coins, const Moves& moves, int n1, int p,
                             const reach_box& b, const complex* in, complex* res);

// The kernels of one width for one kind of moves: for real coins and for
// complex ones, each with the coin layout it reads.
template <class Moves>
struct coin_row_kernels {
  layout_kind real_layout;
  coin_row_fn<Moves> real;
  layout_kind complex_layout;
  coin_row_fn<Moves> complex;
  bool takes(layout_kind k) const { return k == real_layout || k == complex_layout; }
};

// One amplitude per vector (coin_rows_128.cpp), two (coin_rows_256.cpp,
// where the processor family may have AVX), four on the plain torus
// (coin_rows_512.cpp, in GCC's builds).
template <class Moves>
coin_row_kernels<Moves> coin_rows_128();
template <class Moves>
coin_row_kernels<Moves> coin_rows_256();
coin_row_kernels<torus_moves> coin_rows_512();

}  // namespace duowalk
