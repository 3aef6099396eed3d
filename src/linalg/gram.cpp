#include "linalg/gram.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/packet.h"
#include "base/vector_width.h"

namespace duowalk {

namespace {

// How the sums are laid out.
//
// The columns j are taken NC at a time (a panel): their entries are copied
// term by term into a small work space, the real parts of the NC columns side
// by side and then their imaginary parts, so that one vector load gives the
// same term e of neighbouring columns. A block of R rows i runs down the
// panel with R x NC sums in registers, the two parts of x_i[e] taken in every
// lane and each (yr, yi) load shared by the R rows. Each lane's sum sees
// exactly the terms of its own element, in increasing e.
//
// The terms are cut into runs of term_block, and the rows into groups of
// row_group: for one run, a group's rows (row_group x term_block entries)
// stay in the core's second-level cache while every panel to their right
// passes, and a panel's run (NC x term_block entries) stays in the
// first-level cache while the group's row blocks pass. Between runs the sums
// wait in a work space, one slot a block of rows and panel, and the next run
// goes on from them: still each element's own terms in increasing e. Without
// the runs, every panel would read all the rows to its left again, from
// memory once they outgrow the caches (the walk's rows do: 600 x 2400
// amplitudes are 23 MB).
template <int W>
struct tile_shape;
// 128 bits: 2 columns a packet, 2 rows x 4 columns, 8 sums in registers.
template <>
struct tile_shape<1> {
  static constexpr int rows = 2, packets = 2;
};
// 256 bits: 4 columns a packet, 2 rows x 8 columns, 8 sums in registers.
template <>
struct tile_shape<2> {
  static constexpr int rows = 2, packets = 2;
};

constexpr int term_block = 128;
constexpr int row_group = 128;  // a multiple of every tile's rows

struct gram_args {
  const complex* rows;
  std::size_t stride;
  int m;
  int len;
  complex* out;
  int ld;
  double* panel;
  double* partial;  // the sums between runs of terms, one slot a tile in turn
};

// One run of terms: [e0, e0 + count), the first and last of the rows' terms
// or not.
struct term_run {
  int e0, count;
  bool first, last;
};

// Terms [e0, e0 + count) of columns j0 .. j0 + NC - 1 into the panel;
// columns beyond the last row are zeros (their sums are dropped).
template <int NC>
DUOWALK_PACKET_INLINE void pack_panel(const gram_args& g, int j0, const term_run& t) {
  const complex* col[NC];
  int have = 0;
  for (int q = 0; q < NC; ++q)
    if (j0 + q < g.m) col[have++] = g.rows + g.stride * (j0 + q) + t.e0;
  double* p = g.panel;
  for (int e = 0; e < t.count; ++e, p += 2 * NC) {
    for (int q = 0; q < have; ++q) {
      p[q] = col[q][e].re;
      p[NC + q] = col[q][e].im;
    }
    for (int q = have; q < NC; ++q) p[q] = p[NC + q] = 0.0;
  }
}

// The sums of rows i0 .. i0 + R - 1 against the panel of columns from j0
// over one run of terms. After the last run they are written where j >= i
// (and both within the m rows); before it they wait in the block's slot.
template <int W, int R, int P>
DUOWALK_PACKET_INLINE void row_block(const gram_args& g, int i0, int j0, const term_run& t,
                                     double* slot) {
  using V = packet<W>;
  constexpr int L = 2 * W;  // columns a packet: one double of each
  constexpr int NC = P * L;
  const complex* x[R];
  for (int r = 0; r < R; ++r) x[r] = g.rows + g.stride * std::min(i0 + r, g.m - 1) + t.e0;
  V re[R][P], im[R][P];
  for (int r = 0; r < R; ++r)
    for (int p = 0; p < P; ++p) {
      if (t.first) {
        re[r][p] = im[r][p] = splat<W>(0.0);
      } else {
        re[r][p] = load<W>(slot + (2 * r) * NC + L * p);
        im[r][p] = load<W>(slot + (2 * r + 1) * NC + L * p);
      }
    }
  const double* y = g.panel;
  for (int e = 0; e < t.count; ++e, y += 2 * NC) {
    V yr[P], yi[P];
    for (int p = 0; p < P; ++p) {
      yr[p] = load<W>(y + L * p);
      yi[p] = load<W>(y + NC + L * p);
    }
    for (int r = 0; r < R; ++r) {
      const V xr = broadcast<W>(&x[r][e].re);
      const V xi = broadcast<W>(&x[r][e].im);
      for (int p = 0; p < P; ++p) {
        re[r][p] = re[r][p] + (xr * yr[p] + xi * yi[p]);
        im[r][p] = im[r][p] + (xi * yr[p] - xr * yi[p]);
      }
    }
  }
  // Out of the registers once, after the run's last term (lanes taken one
  // by one in the loop above would keep the sums in memory).
  if (!t.last) {
    for (int r = 0; r < R; ++r)
      for (int p = 0; p < P; ++p) {
        const V a = re[r][p], b = im[r][p];
        std::memcpy(slot + (2 * r) * NC + L * p, &a, sizeof a);
        std::memcpy(slot + (2 * r + 1) * NC + L * p, &b, sizeof b);
      }
    return;
  }
  double sr[R][NC], si[R][NC];
  for (int r = 0; r < R; ++r)
    for (int p = 0; p < P; ++p) {
      const V a = re[r][p], b = im[r][p];
      std::memcpy(&sr[r][L * p], &a, sizeof a);
      std::memcpy(&si[r][L * p], &b, sizeof b);
    }
  for (int r = 0; r < R; ++r) {
    const int i = i0 + r;
    if (i >= g.m) break;
    for (int q = std::max(0, i - j0); q < NC; ++q) {
      const int j = j0 + q;
      if (j >= g.m) break;
      g.out[j + static_cast<std::size_t>(g.ld) * i] = complex{sr[r][q], -si[r][q]};
      g.out[i + static_cast<std::size_t>(g.ld) * j] =
          complex{sr[r][q], si[r][q]};  // last: the diagonal
    }
  }
}

// Calls tile(i0, j0, first) for every block of rows against every panel it
// meets, in the order of one run of terms: the row groups in turn, in each
// the panels with a column j >= the group's first row, and in each panel the
// group's rows up to its last column (the others have j < i throughout);
// first tells the first block of a group on a panel.
template <int R, int NC, class Tile>
DUOWALK_PACKET_INLINE void for_each_tile(int m, Tile tile) {
  for (int i1 = 0; i1 < m; i1 += row_group) {
    const int i2 = std::min(m, i1 + row_group);
    for (int j0 = i1 / NC * NC; j0 < m; j0 += NC) {
      const int rows = std::min(i2, j0 + NC);
      for (int i0 = i1; i0 < rows; i0 += R) tile(i0, j0, i0 == i1);
    }
  }
}

template <int W>
struct tile_size {
  static constexpr int R = tile_shape<W>::rows, NC = tile_shape<W>::packets * 2 * W;
  static_assert(row_group % R == 0);
  // Doubles of the work space for m rows of len terms: one panel's run and,
  // when there is more than one run, a slot of 2 R NC sums for each tile.
  static std::size_t work(int m, int len) {
    std::size_t tiles = 0;
    if (len > term_block) for_each_tile<R, NC>(m, [&](int, int, bool) { ++tiles; });
    return 2 * static_cast<std::size_t>(NC) * std::min(len, term_block) + tiles * (2 * R * NC);
  }
};

template <int W>
DUOWALK_PACKET_INLINE void gram_body(const gram_args& g) {
  constexpr int R = tile_size<W>::R, NC = tile_size<W>::NC, P = tile_shape<W>::packets;
  // At least one run, so that len = 0 writes its zeros too.
  int e0 = 0;
  do {
    const int count = std::min(term_block, g.len - e0);
    const term_run t{e0, count, e0 == 0, e0 + count == g.len};
    const bool alone = t.first && t.last;  // one run: no slots
    double* slot = g.partial;              // the tiles come in the same order in every run
    for_each_tile<R, NC>(
        g.m, [&](int i0, int j0, bool first) __attribute__((always_inline)) {
          if (first) pack_panel<NC>(g, j0, t);
          row_block<W, R, P>(g, i0, j0, t, slot);
          if (!alone) slot += 2 * R * NC;
        });
    e0 += count;
  } while (e0 < g.len);
}

void gram_narrow(const gram_args& g) { gram_body<1>(g); }

#if defined(DUOWALK_WIDE_VECTORS)
__attribute__((target("avx"))) void gram_wide(const gram_args& g) { gram_body<2>(g); }
#endif

// The work space sized for W-complex packets, and the kernel on it.
template <int W>
void run(void (*kernel)(const gram_args&), const complex* rows, std::size_t stride, int m, int len,
         complex* out, int ld, gram_scratch& scratch) {
  const std::size_t work = tile_size<W>::work(m, len);
  if (scratch.work.size() < work) scratch.work.resize(work);
  double* const panel = scratch.work.data();
  kernel({rows, stride, m, len, out, ld, panel,
          panel + 2 * static_cast<std::size_t>(tile_size<W>::NC) * std::min(len, term_block)});
}

}  // namespace

void gram_matrix_ordered(const complex* rows, std::size_t stride, int m, int len, complex* out,
                         int ld, gram_scratch& scratch) {
  if (m <= 0) return;
  len = std::max(len, 0);
#if defined(DUOWALK_WIDE_VECTORS)
  if (wide_vectors_in_use()) {
    run<2>(gram_wide, rows, stride, m, len, out, ld, scratch);
    return;
  }
#endif
  run<1>(gram_narrow, rows, stride, m, len, out, ld, scratch);
}

void gram_matrix_ordered(const complex* rows, std::size_t stride, int m, int len, complex* out,
                         int ld) {
  gram_scratch scratch;
  gram_matrix_ordered(rows, stride, m, len, out, ld, scratch);
}

}  // namespace duowalk
