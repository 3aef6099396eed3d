// What a walk is: the lattice, the initial state point by point, each
// walker's line (links, coins, ends), the measurement targets and the
// observable switches. A parameter file is read into one (io/parser.h) or
// code builds one; once made it is only read. Integer settings keep the
// file's meaning: a switch is on only when it equals 1.
#pragma once

#include <array>
#include <vector>

namespace duowalk {

// Six bounds of a random three-angle coin: theta lo/hi, phi lo/hi, psi lo/hi.
using angle_range = std::array<double, 6>;

// One amplitude of the initial state: coin index c = 2 c1 + c2 at the joint
// position (i, j), before the state is normalised.
struct initial_point {
  int i = 0, j = 0, c = 0;
  double re = 0.0, im = 0.0;
};

// A walker's line: its links, its coins and its ends. With different_line 0
// walker 2 walks on walker 1's line (its links and coins) and its own line's
// links and coins are not used.
struct walker_line {
  double index_brokenlink_imp = 0.0;    // probability a link breaks for one step
  std::vector<int> fixed_broken_links;  // a of every link a | a + 1 broken in every step
  int coin = 0;                         // coin kind code of every position
  int varying_coin_each_step = 0;       // 1: every position takes one coin drawn per step
  angle_range range_fixed{};            // the angle bounds of that per-step coin
  double index_coin_imp = 0.0;          // probability of a coin impurity per site and step
  std::vector<int> fixed_coins;         // positions with a position-range coin (code 4)
  std::vector<angle_range> ranges;      // their angle bounds, one per position
  int rf = 0;                           // 1: reflecting ends
};

// A target node of the hitting measurement.
struct target_node {
  int i = 0, j = 0;
};

struct walk_description {
  int N = 0;      // half-width: positions -N..N of each walker
  int steps = 0;  // steps of the walk; the instants t = 0 .. steps are recorded
  std::vector<initial_point> points;
  int different_line = 0;  // 0: walker 2 shares walker 1's coins and links
  std::array<walker_line, 2> walker;
  std::vector<target_node> targets;
  int m_options = 0;  // hitting measurement 0..3
  int vn_x = 0, vn_y = 0, vn_m_info = 0, q_discord = 0, ent_form = 0;
  int gnu = 0;  // 1: show the result files through gnuplot
};

}  // namespace duowalk
