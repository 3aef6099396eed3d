// The coin and shift of one row with 128-bit vectors, one amplitude each:
// what every processor runs, and the twin the wider kernels are checked
// against.
#include "coins/joint_coin.h"
#include "walk/kernels/coin_rows.h"

namespace duowalk {

namespace {

// One walker-1 row p of box b with 128-bit vectors (one amplitude each).
template <class Pairs, class Moves>
void coin_row(const step_coins<Pairs, Pairs>& coins, const Moves& moves, int n1, int p,
              const reach_box& b, const complex* in, complex* res) {
  const Pairs A = coins.w1[p];
  const Pairs* w2 = coins.w2.data();
  const auto to = moves.row(res, p);
  const complex* row = in + static_cast<std::size_t>(p) * n1 * 4;
  const int q0 = b.lo2, q1 = b.hi2;
  for (int q = q0; q <= q1; ++q) {
    const complex* v = row + static_cast<std::size_t>(q) * 4;
    __builtin_prefetch(v + 4 * prefetch_nodes);
    packet<1> u[4] = {};
    if (!empty_node(v)) joint_coin_pairs(A, w2[q], v, u);
    complex* s[4];
    to.slots(q, s);
    for (int k = 0; k < 4; ++k) store<1>(s[k], u[k]);
  }
}

template <class Pairs, class Moves>
void coin_row_128(const kernel_coins& coins, const Moves& moves, int n1, int p, const reach_box& b,
                  const complex* in, complex* res) {
  coin_row(*std::get_if<step_coins<Pairs, Pairs>>(&coins.coins), moves, n1, p, b, in, res);
}

}  // namespace

template <class Moves>
coin_row_kernels<Moves> coin_rows_128() {
  return {real_pairs_kind, coin_row_128<real_coin_pairs, Moves>, complex_pairs_kind,
          coin_row_128<complex_coin_pairs, Moves>};
}
template coin_row_kernels<torus_moves> coin_rows_128();
template coin_row_kernels<linked_torus_moves> coin_rows_128();
template coin_row_kernels<table_moves> coin_rows_128();

}  // namespace duowalk
