// The coins of a walk: the coin kind code of each walker at each position,
// the 2 x 2 coin each walker gets there in the current step, and the angle
// ranges of its random coins.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/matrix.h"
#include "model/description.h"

namespace duowalk {

struct coin_tables {
  coin_tables() = default;
  coin_tables(const coin_tables&) = delete;
  coin_tables& operator=(const coin_tables&) = delete;

  std::vector<std::array<int, 2>> pos_coin;          // [position][walker]
  std::vector<std::array<int, 2>> pos_coin_altered;  // the codes in force this step
  std::vector<matrix> coins_w1, coins_w2;            // this step's coin at each position
  matrix A_C, B_C;                                   // the coin of walker 1 / walker 2 being chosen
  matrix random_coin;                                // the joint 4 x 4 coin of one node
  matrix randomt_1, randomt_2;               // each walker's per-step coin, drawn anew every step
  std::vector<angle_bounds> range1, range2;  // per position, of the position-range coins
  std::vector<angle_bounds> range1_fixed, range2_fixed;  // one record when per-step coins are on
  // What coins_w1 / coins_w2 were last built from (prepare_coins): the
  // working codes, the per-step coins and the line set-up. Coins that no
  // step redraws are built again only when one of these changes.
  struct coin_inputs {
    bool valid = false;
    std::vector<std::array<int, 2>> codes;
    std::array<std::uint64_t, 16> per_step{};  // randomt_1, randomt_2: the bits of each part
    line_mode different_line = line_mode::shared;
    bool operator==(const coin_inputs&) const = default;
  };
  coin_inputs coins_built;
  long coins_revision = 0;  // counts the builds
};

}  // namespace duowalk
