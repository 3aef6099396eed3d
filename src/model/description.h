// What a walk is, as the parameter file gives it: the switches and settings
// read once and trusted by everything after the reader.
#pragma once

#include <array>
#include <vector>

namespace duowalk {

// Six bounds of a random three-angle coin: theta lo/hi, phi lo/hi, psi lo/hi.
using angle_range = std::array<double, 6>;

struct walk_description {
  int different_line = 0;  // 0: walker 2 shares walker 1's coins and links
  int coin1 = 0, coin2 = 0;  // coin kind code of every position
  int varying_coin_each_step_1 = 0, varying_coin_each_step_2 = 0;
  int fixed_coin_1 = 0, fixed_coin_2 = 0;  // positions with a position-range coin
  double index_coin_imp_1 = 0.0, index_coin_imp_2 = 0.0;
  int rf1 = 0, rf2 = 0;  // reflecting ends
  int fixed_broken_link_i = 0, fixed_broken_link_j = 0;
  double index_brokenlink_imp_1 = 0.0, index_brokenlink_imp_2 = 0.0;
  int dim = 0;  // target nodes (i_0[k], j_0[k])
  std::vector<int> i_0, j_0;
  int m_options = 0;  // hitting measurement 0..3
  int vn_x = 0, vn_y = 0, vn_m_info = 0, q_discord = 0, ent_form = 0;
  int gnu = 0;
};

}  // namespace duowalk
