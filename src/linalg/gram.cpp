#include "linalg/gram.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/packet.h"
#include "base/vector_width.h"

namespace duowalk {

namespace {

// The columns j are taken NC at a time (a panel): their entries are copied
// term by term into the panel's work space, real parts of the NC columns side
// by side and then their imaginary parts, so that one vector load gives the
// same term e of neighbouring columns. A block of R rows i then runs down
// the whole panel at once: R x NC sums kept in registers, the two parts of
// x_i[e] taken in every lane, each (yr, yi) pair loaded once for the R rows.
// Each lane's sum sees exactly the terms of its own element in increasing e.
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

// The widest panel, for the work space.
constexpr int widest_panel = 8;

struct gram_args {
  const complex* rows;
  std::size_t stride;
  int m;
  int len;
  complex* out;
  int ld;
  double* panel;
};

// Columns j0 .. j0 + NC - 1 into the panel, term by term; columns beyond
// the last row are zeros (their sums are dropped).
template <int NC>
DUOWALK_PACKET_INLINE void pack_panel(const gram_args& g, int j0) {
  const complex* col[NC];
  int have = 0;
  for (int q = 0; q < NC; ++q)
    if (j0 + q < g.m) col[have++] = g.rows + g.stride * (j0 + q);
  double* p = g.panel;
  for (int e = 0; e < g.len; ++e, p += 2 * NC) {
    for (int q = 0; q < have; ++q) {
      p[q] = col[q][e].re;
      p[NC + q] = col[q][e].im;
    }
    for (int q = have; q < NC; ++q) p[q] = p[NC + q] = 0.0;
  }
}

// The sums of rows i0 .. i0 + R - 1 against the panel of columns from j0,
// written where j >= i (and both within the m rows).
template <int W, int R, int P>
DUOWALK_PACKET_INLINE void row_block(const gram_args& g, int i0, int j0) {
  using V = packet<W>;
  constexpr int L = 2 * W;  // columns a packet: one double of each
  constexpr int NC = P * L;
  const complex* x[R];
  for (int r = 0; r < R; ++r) x[r] = g.rows + g.stride * std::min(i0 + r, g.m - 1);
  V re[R][P], im[R][P];
  for (int r = 0; r < R; ++r)
    for (int p = 0; p < P; ++p) re[r][p] = im[r][p] = splat<W>(0.0);
  const double* y = g.panel;
  for (int e = 0; e < g.len; ++e, y += 2 * NC) {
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
  // Out of the registers once, after the last term.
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
      g.out[i + static_cast<std::size_t>(g.ld) * j] = complex{sr[r][q], si[r][q]};  // last: the diagonal
    }
  }
}

template <int W>
DUOWALK_PACKET_INLINE void gram_body(const gram_args& g) {
  constexpr int R = tile_shape<W>::rows, P = tile_shape<W>::packets;
  constexpr int NC = P * 2 * W;
  static_assert(NC <= widest_panel);
  for (int j0 = 0; j0 < g.m; j0 += NC) {
    pack_panel<NC>(g, j0);
    // Rows up to the panel's last column: the others have j < i throughout.
    const int rows = std::min(g.m, j0 + NC);
    for (int i0 = 0; i0 < rows; i0 += R) row_block<W, R, P>(g, i0, j0);
  }
}

void gram_narrow(const gram_args& g) { gram_body<1>(g); }

#if defined(DUOWALK_WIDE_VECTORS)
__attribute__((target("avx"))) void gram_wide(const gram_args& g) { gram_body<2>(g); }
#endif

}  // namespace

void gram_matrix_ordered(const complex* rows, std::size_t stride, int m, int len, complex* out,
                         int ld, gram_scratch& scratch) {
  if (m <= 0) return;
  const std::size_t need = 2 * static_cast<std::size_t>(widest_panel) * std::max(len, 0);
  if (scratch.panel.size() < need) scratch.panel.resize(need);
  const gram_args g{rows, stride, m, std::max(len, 0), out, ld, scratch.panel.data()};
#if defined(DUOWALK_WIDE_VECTORS)
  if (wide_vectors_in_use()) {
    gram_wide(g);
    return;
  }
#endif
  gram_narrow(g);
}

void gram_matrix_ordered(const complex* rows, std::size_t stride, int m, int len, complex* out,
                         int ld) {
  gram_scratch scratch;
  gram_matrix_ordered(rows, stride, m, len, out, ld, scratch);
}

}  // namespace duowalk
