// The shift tables of a walk and what is known about them. Row n of a table
// holds entries [8 n, 8 n + 8): for coin index k, entry 2k is the destination
// node and 2k + 1 the destination coin of the amplitude in one shift.
#pragma once

#include <vector>

#include "base/allocator.h"

namespace duowalk {

// Fresh zeros that cost nothing until written.
using shift_table = zeroed_vector<int>;

struct shift_tables {
  shift_table shift_cond;          // the base table: cycles, walls, fixed broken links
  shift_table shift_cond_altered;  // the working copy with this step's broken links
  // Fixed broken links: ib[a + N] = 1 marks walker 1's link a | a + 1 as
  // broken in every step, jb the same for walker 2.
  std::vector<int> ib, jb;
  // Set by the broken links of a step: false when two broken links of one
  // walker share a site, so the working table is not a permutation of the slots.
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
};

}  // namespace duowalk
