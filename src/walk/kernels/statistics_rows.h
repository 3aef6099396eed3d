// The statistics pass of one walker-1 row: P and P_av of its nodes, its part
// of walker 2's marginal, and its sums (positions, joint entropy, rho_c).
// One file per vector width (statistics_rows_128.cpp, _256, _512) makes the
// arithmetic, each width the same operations in the same order;
// walk/kernels/row_kernels.h picks the width's table.
#pragma once

#include <cmath>
#include <cstddef>

#include "base/complex.h"
#include "walk/observe.h"

namespace duowalk {

// Where one row's pass reads and writes: P_row (written only with keep_P)
// and py (walker 2's marginal of the row's block, added to only with
// sum_py), both indexed by the column.
struct row_pass_args {
  const complex* amp;
  double* P_row;
  double* py;
  double* P_av;
  int n1, N, lo2, hi2;
};

// A row's position sums of one node at a time, in locals: the stores into P
// and P_av could otherwise alias them and force every sum through memory at
// every node. Positions as doubles: every product and difference below is
// of whole numbers well inside 2^53, so it is the same exactly as in
// integers.
struct position_sums {
  double px = 0, my = 0, ij = 0, dist = 0;
  void add(double pn, double id, double jd) {
    px += pn;
    my += jd * pn;
    ij += (id * jd) * pn;
    dist += std::abs(id - jd) * pn;
  }
  void put(row_sums& r, double hxy) const {
    r.px = px;
    r.my = my;
    r.ij = ij;
    r.dist = dist;
    r.hxy = hxy;
  }
};

// Row p's pass: its P written where keep_P, added to py where sum_py.
using row_pass_fn = row_sums (*)(const row_pass_args& g, int p, bool keep_P, bool sum_py);

// The pass of one width.
struct statistics_row_kernels {
  row_pass_fn row;
};

// One amplitude per vector (statistics_rows_128.cpp), two
// (statistics_rows_256.cpp), a node's four (statistics_rows_512.cpp); the
// last two in GCC's builds on processors of the family that may have them.
statistics_row_kernels statistics_rows_128();
statistics_row_kernels statistics_rows_256();
statistics_row_kernels statistics_rows_512();

}  // namespace duowalk
