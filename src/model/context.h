// The simulation context: every program-wide quantity of one run. Exactly one
// exists per run (tests build a fresh one per case); every routine reaches it
// by reference. Arrays are sized by the creation routine from N and steps.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "linalg/qr.h"
#include "model/state.h"

namespace duowalk {

// A shift table (8 entries per node) and a per-node array of the lattice:
// fresh zeros that cost nothing until written.
using shift_table = zeroed_vector<int>;
using node_values = zeroed_vector<double>;

// Six bounds of a random three-angle coin: theta lo/hi, phi lo/hi, psi lo/hi.
using angle_range = std::array<double, 6>;

// Steps the walk loop makes in one sweep over a state that fills the torus.
inline constexpr int default_steps_per_sweep = 8;


struct run_options {
  unsigned seed = 0;
  int threads = 0;  // 0: every hardware thread
  spectra_mode spectra = spectra_mode::qr;
  bool png = false;
  // Largest context the creation routine may build, in bytes; 0: this machine's physical memory.
  std::uint64_t max_bytes = 0;
};

struct context {
  context() = default;
  context(const context&) = delete;
  context& operator=(const context&) = delete;
  ~context();

  run_options options;
  // Progress display hooks, either may be empty: around the console line of
  // every instant (before = true, then false), and after its observables.
  std::function<void(const context&, int, bool)> on_console_line;
  std::function<void(const context&, int)> on_instant;

  // 1. Lattice sizes and time
  int N = 0;
  int Edges = 0;
  int Nodes1D = 0;
  int Nodes2D = 0;
  int Nodes = 0;
  int steps = 0;  // recorded instants: the file's step count plus 1
  int t_counter = 0;
  // The most steps the walk loop makes in one sweep over the rows, where
  // the walk allows it (see walk/sweep.h); 1 makes every step a sweep of
  // its own.
  int steps_per_sweep = default_steps_per_sweep;

  // 2. Walker states
  state s1;
  state s2;

  // 3. Shift tables: row n holds entries [8 n, 8 n + 8): for coin index k,
  // entry 2k is the destination node and 2k + 1 the destination coin.
  shift_table shift_cond;
  shift_table shift_cond_altered;
  // Set by link_impurities: false when two broken links of one walker share a
  // site this step, so the working table is not a permutation of the slots.
  bool shift_is_permutation = true;
  // True while shift_cond is the plain closed torus that circ wrote, so a
  // step without broken links can compute each move instead of reading it.
  bool base_table_is_torus = false;
  // Whether every move of shift_cond stays within one site (-1: not yet
  // looked at); whoever rewrites shift_cond sets it back to -1.
  int base_table_local = -1;
  // What shift_cond is meant to hold but has not been written into it yet
  // (its storage stays untouched zero pages until then): a step on the
  // plain torus computes every move and never reads the table, so it is
  // written only when something reads or rewrites it (written_shift_cond).
  enum class pending_table { none, open, closed };
  pending_table shift_cond_pending = pending_table::none;
  // While altered_rows_known, the walker positions (index x + N) whose rows
  // of shift_cond_altered may differ from shift_cond: the broken links of a
  // step rewrite only the rows at the two sites of each link, so the next
  // step puts back those rows instead of copying the whole table. Whatever
  // rewrites shift_cond clears altered_rows_known.
  bool altered_rows_known = false;
  std::vector<int> altered_rows_w1, altered_rows_w2;

  // 4. Coin selection and coin matrices
  std::vector<std::array<int, 2>> pos_coin;          // [k][walker]
  std::vector<std::array<int, 2>> pos_coin_altered;  // working codes of this step
  std::vector<matrix> coins_w1;
  std::vector<matrix> coins_w2;
  matrix A_C, B_C, random_coin, randomt_1, randomt_2;
  std::vector<angle_range> range1, range2;              // Nodes1D records each
  std::vector<angle_range> range1_fixed, range2_fixed;  // one record when used
  int coin1 = 0, coin2 = 0;
  int varying_coin_each_step_1 = 0, varying_coin_each_step_2 = 0;
  int fixed_coin_1 = 0, fixed_coin_2 = 0;
  double index_coin_imp_1 = 0.0, index_coin_imp_2 = 0.0;
  int different_line = 0;
  // What coins_w1 / coins_w2 were last built from (prepare_coins): the
  // working codes, the per-step coins and the line set-up. Coins that no
  // step redraws are built again only when one of these changes.
  struct coin_inputs {
    bool valid = false;
    std::vector<std::array<int, 2>> codes;
    std::array<std::uint64_t, 16> per_step{};  // randomt_1, randomt_2: the bits of each part
    int different_line = 0;
    bool operator==(const coin_inputs&) const = default;
  };
  coin_inputs coins_built;
  // Counts the builds; the coins of the last one in the layout of the
  // step's kernel, made by the first step that reads them (the layout is
  // the step's own business: walk/coin_shift.cpp).
  long coins_revision = 0;
  std::shared_ptr<const void> coin_layout;
  long coin_layout_revision = -1;
  int coin_layout_kind = -1;

  // 5. Topology and link defects
  int rf1 = 0, rf2 = 0;
  std::vector<int> ib, jb;
  int fixed_broken_link_i = 0, fixed_broken_link_j = 0;
  double index_brokenlink_imp_1 = 0.0, index_brokenlink_imp_2 = 0.0;

  // 6. Measurement targets and observable switches
  int dim = 0;
  std::vector<int> i_0, j_0;
  int m_options = 0;
  int vn_x = 0, vn_y = 0, vn_m_info = 0, q_discord = 0, ent_form = 0;
  int gnu = 0;

  // 7. Per-step series, steps entries each
  std::vector<double> S_c, H_c, S_x, S_y, S_y_pi, E_f, H_x, H_y, H_xy, I_xy, quantum_discord,
      Iv_xy, mean_x, mean_y, xy_cov, mean_dist, measure_prob, norm_factor, one_shot_prob_hit,
      av_hitting_time, first_time_hit, concurrent_hit_time;
  // First instant at which a certain hit emptied the state (-1: none).
  int certain_hit_instant = -1;

  // 8. Per-node arrays
  // P_av is only ever added to, so each of its pages is read before it is
  // written: it is cleared when made, which maps every page once, instead of
  // a shared page of zeros that the first addition would then have to replace
  // (a fault that interrupts every other thread's core). P, x and y are
  // written before they are read.
  std::vector<double> P_av;
  node_values P, x, y;
  // The box outside which P is zero (what record_observables has written).
  reach_box P_reach;
  // P of the instants of a sweep of several steps but its last (which goes
  // to P), one per-node array each; made by the first such sweep.
  std::vector<double> P_sweep;
  // Seconds per row each thread of the last such sweep took on its own run
  // of rows (by thread number): the next sweep gives the faster threads
  // longer runs. Timings decide only who makes which rows, never a number.
  std::vector<double> sweep_row_seconds;
  // The seconds each thread then took on its seam, which its next run
  // makes room for.
  std::vector<double> sweep_seam_seconds;
  // The same for the last step that observed its rows as it made them.
  std::vector<double> step_row_seconds;

  // 9. Observable work matrices
  matrix rho_c, X_p, Y_p, Y_pos, Y_lambda;

};

}  // namespace duowalk
