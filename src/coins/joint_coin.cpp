#include "coins/joint_coin.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "coins/coin_catalogue.h"
#include "coins/coin_kinds.h"
#include "coins/coin_selection.h"
#include "coins/step_draws.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/reach.h"

namespace duowalk {

void draw_per_step_coins(const walk& desc, coin_tables& coins, random_stream& rng) {
  if (desc.walker1.per_step_coin) random_matrix_1D_31(coins, rng, 0, coins.randomt_1);
  if (desc.walker2.per_step_coin) random_matrix_1D_32(coins, rng, 0, coins.randomt_2);
}

namespace {

coin_tables::coin_inputs inputs_of_coins(const walk& desc, const coin_tables& coins) {
  coin_tables::coin_inputs in;
  in.valid = true;
  in.codes = coins.pos_coin_altered;
  for (int e = 0; e < 4; ++e) {
    if (coins.randomt_1.data() != nullptr) {
      in.per_step[2 * e] = std::bit_cast<std::uint64_t>(coins.randomt_1.data()[e].re);
      in.per_step[2 * e + 1] = std::bit_cast<std::uint64_t>(coins.randomt_1.data()[e].im);
    }
    if (coins.randomt_2.data() != nullptr) {
      in.per_step[8 + 2 * e] = std::bit_cast<std::uint64_t>(coins.randomt_2.data()[e].re);
      in.per_step[8 + 2 * e + 1] = std::bit_cast<std::uint64_t>(coins.randomt_2.data()[e].im);
    }
  }
  in.different_line = desc.different_line;
  return in;
}

}  // namespace

void prepare_coins(const lattice& lat, const walk& desc, coin_tables& coins, random_stream& rng) {
  copy_position_coin(coins);
  coin_impurities(lat, desc, coins, rng);
  // Where no coin is drawn at this step, the coins follow from the codes and
  // the per-step coins alone: the previous step's still hold if those match.
  coin_tables::coin_inputs in = inputs_of_coins(desc, coins);
  if (!coins_drawn_per_step(desc, coins) && in == coins.coins_built) return;
  coins.coins_built = std::move(in);
  ++coins.coins_revision;
  for (int k = 0; k <= 2 * lat.N; ++k) {
    choose_coin_walker_1(coins, rng, k);
    copy_matrix(coins.coins_w1[k], coins.A_C);
    if (desc.different_line != line_mode::shared) {
      choose_coin_walker_2(coins, rng, k);
      copy_matrix(coins.coins_w2[k], coins.B_C);
    } else {
      // One shared line: walker 2 meets walker 1's coin, random draw included.
      copy_matrix(coins.coins_w2[k], coins.A_C);
    }
  }
}

bool coins_are_real(const coin_tables& coins) {
  // A coin built from a real kind has no imaginary part to look for; the
  // others (and all, when the coins were not built from codes) are looked at.
  const coin_tables::coin_inputs& built = coins.coins_built;
  const int w2_codes =
      built.different_line != line_mode::shared ? 1 : 0;  // one line: walker 1's coins
  const auto real = [&](const std::vector<matrix>& w, std::size_t k, int column) {
    if (built.valid && k < built.codes.size() && coin_kind_of_code(built.codes[k][column]).real)
      return true;
    for (int e = 0; e < 4; ++e)
      if (w[k].data()[e].im != 0.0) return false;
    return true;
  };
  for (std::size_t k = 0; k < coins.coins_w1.size(); ++k)
    if (!real(coins.coins_w1, k, 0)) return false;
  for (std::size_t k = 0; k < coins.coins_w2.size(); ++k)
    if (!real(coins.coins_w2, k, w2_codes)) return false;
  return true;
}

void apply_joint_coin(const lattice& lat, const coin_tables& coins, const state& cur, state& out,
                      const reach_box& box) {
  if (empty_reach(box)) return;
  const int n1 = lat.Nodes1D;
  const complex* in = cur.amp.data();
  complex* res = out.amp.data();
  const int rows = box.hi1 - box.lo1 + 1;
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * (box.hi2 - box.lo2 + 1);
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
  for (int p = box.lo1; p <= box.hi1; ++p) {
    const complex* A = coins.coins_w1[p].data();
    const std::size_t base = static_cast<std::size_t>(p) * n1;
    for (int q = box.lo2; q <= box.hi2; ++q)
      joint_coin_node(A, coins.coins_w2[q].data(), in + (base + q) * 4, res + (base + q) * 4);
  }
}

void apply_joint_coin(const lattice& lat, const coin_tables& coins, const state& cur, state& out) {
  apply_joint_coin(lat, coins, cur, out, full_reach(lat.Nodes1D));
  out.reach = cur.reach;  // a coin keeps every empty node empty
}

}  // namespace duowalk
