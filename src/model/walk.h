// What a walk is, as plain values: the lattice, the initial state point by
// point, each walker's line (its coins, links and ends), the measurement
// targets and the observables switched on. A parameter file is read into
// one, or code builds one; the engine reads it as it is. Part of the
// library's public face (duowalk/duowalk.h).
#pragma once

#include <array>
#include <complex>
#include <utility>
#include <vector>

namespace duowalk {

// Six bounds of a random three-angle coin: theta lo/hi, phi lo/hi, psi lo/hi (radians).
using angle_bounds = std::array<double, 6>;

// The coin kind of a position, by the code a parameter file gives it. A
// walk keeps whatever code it is given: any code that names no kind acts as
// the zero coin (the kinds and what each builds: coin_codes(), duowalk.h).
enum class coin_kind : int {
  identity = -2,
  flip = -1,  // the reflecting coin of a wall
  hadamard = 0,
  grover = 1,
  zero = 2,      // the amplitude is lost
  random = 3,    // three angles drawn uniform in [0, pi/2] at every build
  ranged = 4,    // three angles drawn within the position's bounds at every build
  per_step = 5,  // the walker's per-step coin, drawn once a step for all its positions
};
constexpr int code_of(coin_kind k) { return static_cast<int>(k); }

// The hitting measurement on the targets (record 55). Any other code is kept
// as it is and measures nothing, but still renormalises the state every step.
enum class hitting_mode : int {
  none = 0,
  one_shot = 1,       // the probability to find the walkers on a target, at every instant
  first_passage = 2,  // the probability to find them there for the first time
  first_passage_with_hitting_times = 3,  // that, and the average and concurrence hitting times
};

// Whether walker 2 has a line of its own (record 9). shared: it walks on
// walker 1's line (its coins and links); separate: each walker has its own.
// Any other code is kept as it is: walker 2 then has a line of its own (its
// links, coins and ends), but no impurity rate of its own: it takes a random
// coin impurity on the sites and steps where walker 1 takes one.
enum class line_mode : int {
  shared = 0,
  separate = 1,
};

// One amplitude of the initial state: coin index coin = 2 c1 + c2 (c1 walker
// 1's coin component, c2 walker 2's; component 0 moves toward +N) at the
// joint position (i, j). The state is normalised when the walk is set up.
struct point {
  int i = 0, j = 0;
  int coin = 0;
  double re = 0.0, im = 0.0;
};

// A walker's line: its coins, its links and its ends.
struct line {
  coin_kind coin = coin_kind::hadamard;  // the coin kind of every position
  double link_rate = 0.0;                // probability that a link breaks for one step
  std::vector<int> broken_links;         // a of every link a | a + 1 broken in every step
  bool per_step_coin = false;            // one random coin per step for every position
  angle_bounds per_step_bounds{};        // the angle bounds of that coin
  double impurity_rate = 0.0;            // probability of a random coin per interior site and step
  // Positions with a position-range random coin (code 4), and their bounds.
  std::vector<std::pair<int, angle_bounds>> range_coins;
  bool walls = false;  // reflecting ends: the flip coin at -N and +N
};

// A target node of the hitting measurement: walker 1 at i, walker 2 at j.
struct target {
  int i = 0, j = 0;
};

// A walk: what the records of a parameter file describe (61, and an optional 62nd).
struct walk {
  int N = 2;      // half-width: positions -N..N of each walker
  int steps = 3;  // the instants t = 0 .. steps are recorded
  std::vector<point> points = {{0, 0, 1, 1.0, 0.0}, {0, 0, 2, 0.0, 1.0}};
  line_mode different_line = line_mode::shared;
  line walker1, walker2;
  std::vector<target> targets;
  hitting_mode hitting = hitting_mode::none;
  bool S_x = false, S_y = false;  // von Neumann entropy of walker 1's / walker 2's position
  bool Iv_xy = false;             // von Neumann mutual information (needs S_x and S_y)
  bool discord = false;           // quantum discord (needs Iv_xy)
  bool E_f = false;               // entanglement of formation
  bool display = false;           // record 61: show the result files through gnuplot
  // Record 62 (optional): after each step's shift, every amplitude of a node
  // where both walkers stand on the same site is multiplied by e^(i phi),
  // phi this phase in radians; 0: the walkers do not interact.
  double collision_phase = 0.0;
  // No record: the initial state itself, 4 (2N + 1)^2 amplitudes in the
  // state's layout, node by node (node (i + N) (2N + 1) + (j + N)), the
  // node's coin amplitudes k = 2 c1 + c2 together: initial_state[4 node + k].
  // Normalised when the walk is set up, as the points are, which it
  // replaces when not empty. A walk with one has no parameter file.
  std::vector<std::complex<double>> initial_state;
};

// Walker w's line (0: walker 1, 1: walker 2).
inline const line& line_of(const walk& d, int w) { return w == 0 ? d.walker1 : d.walker2; }
inline line& line_of(walk& d, int w) { return w == 0 ? d.walker1 : d.walker2; }

}  // namespace duowalk
