#include "linalg/householder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "base/packet.h"
#include "base/vector_width.h"
#include "base/threads.h"

namespace duowalk {

namespace {

// Rows of a block of reflections from the right, and columns of a block of
// reflections from the left, handled together: enough independent sums to
// keep the adders busy, and a block of 600-element rows or columns that
// stays in the core's own cache while the reflectors pass.
constexpr int row_block = 16;
constexpr int column_block = 8;
// Reflectors made one after the other on a panel of this many columns
// before the columns to their right get them all at once.
constexpr int panel_width = 16;
// Matrices smaller than this are reduced on one thread.
constexpr int parallel_min_order = 2 * parallel_min_sites;
// The least rows or columns of a matrix per thread: a decomposition meets a
// barrier between threads at every panel, and with fewer rows or columns a
// thread's share of the panel's work is shorter than the barrier.
constexpr int order_per_thread = 32;

// The team for a pass over `order` rows or columns in `pieces` pieces.
int team_for_order(int order, int pieces) {
  return order >= parallel_min_order ? threads_for_size(pieces, order, order_per_thread) : 1;
}

// Reflectors k0 .. k1-1 of one decomposition: reflector k changes rows (or
// columns) k .. k + m_k - 1 with m_k = m0 - (k - k0); its v is at
// v0 + (k - k0) dv and its scale at f[k - k0].
struct reflector_set {
  int k0 = 0, k1 = 0;
  int m0 = 0;
  const complex* v0 = nullptr;
  std::ptrdiff_t dv = 0;
  const double* f = nullptr;
};

// Row r of the columns col[W p .. W p + W - 1], side by side.
template <int W>
DUOWALK_PACKET_INLINE packet<W> load_across(complex* const* col, int p, int r) {
  if constexpr (W == 2)
    return load_pair(col[2 * p] + r, col[2 * p + 1] + r);
  else
    return load<1>(col[p] + r);
}
template <int W>
DUOWALK_PACKET_INLINE void store_across(complex* const* col, int p, int r, packet<W> y) {
  if constexpr (W == 2)
    store_pair(col[2 * p] + r, col[2 * p + 1] + r, y);
  else
    store<1>(col[p] + r, y);
}

// The reflectors of `set`, in order, on the CB columns from j0 (stride ld):
// H y = y + f v (v^H y), the dot products v^H y summed over the rows in
// increasing order, the lanes running across the columns. The pass that
// applies reflector k to a row also adds that row's term to the dot
// products of reflector k + 1, so each reflector costs one pass over the
// block, with the sums of two.
template <int W, int CB>
DUOWALK_PACKET_INLINE void left_columns(complex* a, int ld, const reflector_set& set, int j0) {
  constexpr int WW = CB % 2 == 0 ? W : 1;
  constexpr int P = CB / WW;
  packet<WW> acc[P];
  bool have = false;  // acc holds the dot products of reflector k
  const packet<WW> sign = both<WW>(1.0, -1.0);
  for (int k = set.k0; k < set.k1; ++k) {
    const int t = k - set.k0;
    const double f = set.f[t];
    if (f == 0.0) {  // zero column: H = I
      have = false;
      continue;
    }
    const int m = set.m0 - t;
    const complex* v = set.v0 + t * set.dv;
    complex* col[CB];
    for (int q = 0; q < CB; ++q) col[q] = a + static_cast<std::size_t>(ld) * (j0 + q) + k;
    if (!have) {
      for (int p = 0; p < P; ++p) acc[p] = splat<WW>(0.0);
      for (int r = 0; r < m; ++r) {
        const packet<WW> vr = broadcast<WW>(&v[r].re);
        const packet<WW> vi = broadcast<WW>(&v[r].im) * sign;  // (vi, -vi)
        for (int p = 0; p < P; ++p) {
          const packet<WW> y = load_across<WW>(col, p, r);
          // (vr re + vi im, vr im - vi re): conj(v_r) y_r
          acc[p] = acc[p] + (y * vr + swap_parts(y) * vi);
        }
      }
    }
    // S = (sre, sim) and T = (sim, sre) of each column.
    packet<WW> S[P], T[P];
    for (int p = 0; p < P; ++p) {
      S[p] = acc[p];
      T[p] = swap_parts(acc[p]);
      acc[p] = splat<WW>(0.0);
    }
    const bool fuse = k + 1 < set.k1 && set.f[t + 1] != 0.0;
    const complex* vn = fuse ? set.v0 + (t + 1) * set.dv : v;  // reflector k + 1, from row k + 1
    // ur = f v.re, ui = f v.im: (ur, ur) and (-ui, ui) = v.im (-f, f)
    const packet<WW> F = splat<WW>(f), FF = both<WW>(-f, f);
    for (int r = 0; r < m; ++r) {
      const packet<WW> Ur = broadcast<WW>(&v[r].re) * F;
      const packet<WW> Ui = broadcast<WW>(&v[r].im) * FF;
      const bool dot = fuse && r > 0;
      packet<WW> vr{}, vi{};
      if (dot) {
        vr = broadcast<WW>(&vn[r - 1].re);
        vi = broadcast<WW>(&vn[r - 1].im) * sign;
      }
      for (int p = 0; p < P; ++p) {
        // (y.re + (ur sre - ui sim), y.im + (ur sim + ui sre))
        const packet<WW> y = load_across<WW>(col, p, r) + (Ur * S[p] + Ui * T[p]);
        store_across<WW>(col, p, r, y);
        if (dot) acc[p] = acc[p] + (y * vr + swap_parts(y) * vi);
      }
    }
    have = fuse;
  }
}

// The reflectors of `set`, in order, on the columns [j, j + cols) of a
// (stride ld); a block of columns gets them all before the next block.
template <int W>
DUOWALK_PACKET_INLINE void left_body(complex* a, int ld, const reflector_set& set, int j,
                                     int cols) {
  int c = j;
  const int end = j + cols;
  for (; c + column_block <= end; c += column_block) left_columns<W, column_block>(a, ld, set, c);
  for (; c + 2 <= end; c += 2) left_columns<W, 2>(a, ld, set, c);
  if (c < end) left_columns<W, 1>(a, ld, set, c);
}

// The reflectors of `set`, in order, from the right on the NV W rows from
// i0 (stride ld), the lanes running down the columns: s = A v over the
// columns k .. k+m-1 in increasing column, each row's sum in its own lanes,
// then A(:, c) += s f conj(v_c). As on the left, the pass that applies
// reflector k to a column also adds its term to the sums of reflector k + 1.
template <int W, int NV>
DUOWALK_PACKET_INLINE void right_rows(complex* a, int ld, const reflector_set& set, int i0) {
  packet<W> acc[NV];
  bool have = false;  // acc holds the row sums of reflector k
  const packet<W> sign = both<W>(-1.0, 1.0);
  for (int k = set.k0; k < set.k1; ++k) {
    const int t = k - set.k0;
    const double f = set.f[t];
    if (f == 0.0) {
      have = false;
      continue;
    }
    const int m = set.m0 - t;
    const complex* v = set.v0 + t * set.dv;
    complex* base = a + static_cast<std::size_t>(ld) * k + i0;
    if (!have) {
      for (int p = 0; p < NV; ++p) acc[p] = splat<W>(0.0);
      for (int c = 0; c < m; ++c) {
        const complex* col = base + static_cast<std::size_t>(ld) * c;
        const packet<W> vr = broadcast<W>(&v[c].re);
        const packet<W> vi = broadcast<W>(&v[c].im) * sign;  // (-vi, vi)
        for (int p = 0; p < NV; ++p) {
          const packet<W> y = load<W>(col + W * p);
          // (re vr - im vi, im vr + re vi)
          acc[p] = acc[p] + (y * vr + swap_parts(y) * vi);
        }
      }
    }
    packet<W> S[NV], T[NV];
    for (int p = 0; p < NV; ++p) {
      S[p] = acc[p];
      T[p] = swap_parts(acc[p]);
      acc[p] = splat<W>(0.0);
    }
    const bool fuse = k + 1 < set.k1 && set.f[t + 1] != 0.0;
    const complex* vn = fuse ? set.v0 + (t + 1) * set.dv : v;  // k + 1, from column k + 1
    // wr = f v.re, wi = -f v.im: (wr, wr) and (-wi, wi) = v.im (f, -f)
    const packet<W> F = splat<W>(f), FF = both<W>(f, -f);
    for (int c = 0; c < m; ++c) {
      complex* col = base + static_cast<std::size_t>(ld) * c;
      const packet<W> Wr = broadcast<W>(&v[c].re) * F;
      const packet<W> Wi = broadcast<W>(&v[c].im) * FF;
      const bool dot = fuse && c > 0;
      packet<W> vr{}, vi{};
      if (dot) {
        vr = broadcast<W>(&vn[c - 1].re);
        vi = broadcast<W>(&vn[c - 1].im) * sign;
      }
      for (int p = 0; p < NV; ++p) {
        // (y.re + (sre wr - sim wi), y.im + (sre wi + sim wr))
        const packet<W> y = load<W>(col + W * p) + (S[p] * Wr + T[p] * Wi);
        store<W>(col + W * p, y);
        if (dot) acc[p] = acc[p] + (y * vr + swap_parts(y) * vi);
      }
    }
    have = fuse;
  }
}

// The reflectors of `set`, in order, on the rows [r0, r0 + rows) of a
// (stride ld), from the right: column k + c of reflector k is v_k(c). A
// block of rows gets them all before the next block.
template <int W>
DUOWALK_PACKET_INLINE void right_body(complex* a, int ld, const reflector_set& set, int r0,
                                      int rows) {
  int i = r0;
  const int end = r0 + rows;
  for (; i + row_block <= end; i += row_block) right_rows<W, row_block / W>(a, ld, set, i);
  for (; i + 8 <= end; i += 8) right_rows<W, 8 / W>(a, ld, set, i);
  for (; i + 2 <= end; i += 2) right_rows<W, 2 / W>(a, ld, set, i);
  if (i < end) right_rows<1, 1>(a, ld, set, i);
}

void left_narrow(complex* a, int ld, const reflector_set& set, int j, int cols) {
  left_body<1>(a, ld, set, j, cols);
}
void right_narrow(complex* a, int ld, const reflector_set& set, int r0, int rows) {
  right_body<1>(a, ld, set, r0, rows);
}

#if defined(DUOWALK_WIDE_VECTORS)
[[gnu::target("avx2")]] void left_wide(complex* a, int ld, const reflector_set& set, int j,
                                       int cols) {
  left_body<2>(a, ld, set, j, cols);
}
[[gnu::target("avx2")]] void right_wide(complex* a, int ld, const reflector_set& set, int r0,
                                        int rows) {
  right_body<2>(a, ld, set, r0, rows);
}
#endif

struct kernels {
  void (*left)(complex*, int, const reflector_set&, int, int);
  void (*right)(complex*, int, const reflector_set&, int, int);
};

kernels pick_kernels() {
#if defined(DUOWALK_WIDE_VECTORS)
  if (wide_reflectors_in_use()) return {left_wide, right_wide};
#endif
  return {left_narrow, right_narrow};
}

// Reflectors k0 .. k1-1 of the engine: reflector k in rows k .. n-1 of
// column k of e.v.
reflector_set engine_reflectors(const qr_engine& e, int k0, int k1) {
  const int n = e.n;
  reflector_set s;
  s.k0 = k0;
  s.k1 = k1;
  s.m0 = n - k0;
  s.v0 = e.v.data() + k0 + static_cast<std::size_t>(n) * k0;
  s.dv = static_cast<std::ptrdiff_t>(n) + 1;
  s.f = e.f.data() + k0;
  return s;
}

// The reflectors of `set` on the columns [j, j + cols) of m (stride ld), in
// fixed blocks of columns shared among the threads of the enclosing
// parallel region.
void apply_left_in_blocks(const kernels& K, const reflector_set& set, complex* m, int ld, int j,
                          int cols) {
  const int blocks = (cols + column_block - 1) / column_block;
#pragma omp for schedule(static)
  for (int b = 0; b < blocks; ++b) {
    const int c0 = j + b * column_block;
    K.left(m, ld, set, c0, std::min(column_block, j + cols - c0));
  }
}

// The same blocks in turn on the calling thread alone, without a parallel
// region of its own: a small matrix takes many iterations, and the caller
// may itself be one thread of a team (whose work-sharing this must not join).
void apply_left_alone(const kernels& K, const reflector_set& set, complex* m, int ld, int j,
                      int cols) {
  for (int c0 = j; c0 < j + cols; c0 += column_block)
    K.left(m, ld, set, c0, std::min(column_block, j + cols - c0));
}

// The reflectors of `set` from the right on the rows [0, rows) of a (stride
// ld), the rows cut into one contiguous part per thread when `share`: each
// row's operations are the same whatever part it falls in.
void apply_right_in_parts(const kernels& K, const reflector_set& set, complex* a, int ld, int rows,
                          bool share) {
  const int parts = share ? team_for_order(rows, (rows + row_block - 1) / row_block) : 1;
  if (parts == 1) {  // no parallel region at all, as apply_left_alone
    K.right(a, ld, set, 0, rows);
    return;
  }
#pragma omp parallel for schedule(static) num_threads(parts)
  for (int p = 0; p < parts; ++p) {
    // Part boundaries on even rows, so that only the last part has a lone row.
    const int r0 = 2 * static_cast<int>(static_cast<long>(rows / 2) * p / parts);
    const int r1 =
        p + 1 == parts ? rows : 2 * static_cast<int>(static_cast<long>(rows / 2) * (p + 1) / parts);
    K.right(a, ld, set, r0, r1 - r0);
  }
}

}  // namespace


double make_reflector(const complex* x, int m, complex* v) {
  const double theta = c_angle(x[0]);
  double r2 = 0.0;
  for (int a = 0; a < m; ++a) r2 += c_abs_sq(x[a]);
  const double r = std::sqrt(r2);
  for (int a = 0; a < m; ++a) v[a] = x[a];
  v[0] = c_sum(v[0], c_mult(complex{std::cos(theta), std::sin(theta)}, complex{r, 0.0}));
  double g = 0.0;
  for (int a = 0; a < m; ++a) g += c_abs_sq(v[a]);
  return g != 0.0 ? -2.0 / g : 0.0;
}

void reflect_rows(complex* a, int ld, int k, int m, int j0, int j1, const complex* v, double f) {
  if (f == 0.0 || j1 <= j0) return;  // zero column: H = I
  reflector_set set;
  set.k0 = k;
  set.k1 = k + 1;
  set.m0 = m;
  set.v0 = v;
  set.f = &f;
  const kernels K = pick_kernels();
  const int blocks = (j1 - j0 + column_block - 1) / column_block;
  const int team = team_for_order(std::min(m, j1 - j0), blocks);
  if (team == 1) {
    apply_left_alone(K, set, a, ld, j0, j1 - j0);
    return;
  }
#pragma omp parallel num_threads(team)
  apply_left_in_blocks(K, set, a, ld, j0, j1 - j0);
}

void reflect_columns(complex* a, int ld, int rows, int k, int m, const complex* v, double f,
                     complex* s) {
  (void)s;  // each block of rows keeps its sums in registers
  if (f == 0.0 || rows <= 0) return;
  reflector_set set;
  set.k0 = k;
  set.k1 = k + 1;
  set.m0 = m;
  set.v0 = v;
  set.f = &f;
  const kernels K = pick_kernels();
  const bool share = m >= parallel_min_order && rows >= parallel_min_order;
  apply_right_in_parts(K, set, a, ld, rows, share);
}

void qr_load(qr_engine& e, const_matrix_view A) {
  const int n = A.cols();
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  e.n = n;
  e.ak.resize(nn);
  e.next.resize(nn);
  e.v.assign(nn, complex{0.0, 0.0});
  e.f.assign(static_cast<std::size_t>(n), 0.0);
  e.s.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) e.ak[r + static_cast<std::size_t>(n) * c] = at(A, r, c);
}

// Blocked by panels: the reflectors of a panel are made one after the other,
// each applied at once to the panel's columns on its right, and then all of
// them, in order, to each block of the columns beyond the panel. Every
// column still meets H_0, H_1, ... in that order with the same operations.
void qr_factor(qr_engine& e) {
  const int n = e.n;
  if (n == 0) return;
  const kernels K = pick_kernels();
  complex* a = e.ak.data();
  const int blocks = (n + column_block - 1) / column_block;
  const int team = team_for_order(n, blocks);
  // The panel's own reflectors, one after the other.
  const auto make_panel = [&](int p0, int p1) {
    for (int k = p0; k < p1; ++k) {
      const std::size_t off = k + static_cast<std::size_t>(n) * k;
      const int m = n - k;
      e.f[k] = make_reflector(a + off, m, e.v.data() + off);
      K.left(a, n, engine_reflectors(e, k, k + 1), k, p1 - k);
    }
  };
  if (team == 1) {  // as apply_left_alone: no parallel region
    for (int p0 = 0; p0 < n; p0 += panel_width) {
      const int p1 = std::min(n, p0 + panel_width);
      make_panel(p0, p1);
      apply_left_alone(K, engine_reflectors(e, p0, p1), a, n, p1, n - p1);
    }
    return;
  }
#pragma omp parallel num_threads(team)
  for (int p0 = 0; p0 < n; p0 += panel_width) {
    const int p1 = std::min(n, p0 + panel_width);
#pragma omp single
    make_panel(p0, p1);
    apply_left_in_blocks(K, engine_reflectors(e, p0, p1), a, n, p1, n - p1);
  }
}

void qr_apply_Q(const qr_engine& e, complex* m, int ld, int cols) {
  const int n = e.n;
  if (n == 0 || cols <= 0) return;
  const kernels K = pick_kernels();
  const int blocks = (cols + column_block - 1) / column_block;
  // Every column goes through all n reflectors in one pass of its block.
  const int team = team_for_order(std::min(n, cols), blocks);
  if (team == 1) {
    apply_left_alone(K, engine_reflectors(e, 0, n), m, ld, 0, cols);
    return;
  }
#pragma omp parallel num_threads(team)
  apply_left_in_blocks(K, engine_reflectors(e, 0, n), m, ld, 0, cols);
}

// Each block of rows of R goes through H_0, H_1, ..., H_{n-1} on its own,
// its sums in registers and its elements in the core's cache throughout.
void qr_next_iterate(qr_engine& e) {
  const int n = e.n;
  e.next.resize(e.ak.size());
  if (n == 0) return;
  std::memcpy(static_cast<void*>(e.next.data()), e.ak.data(), sizeof(complex) * e.ak.size());
  apply_right_in_parts(pick_kernels(), engine_reflectors(e, 0, n), e.next.data(), n, n,
                       n >= parallel_min_order);
}

void qr_eigenvectors(const_matrix_view A, int iterations, matrix_view D, matrix_view V) {
  const int n = A.cols();
  qr_engine e;
  qr_load(e, A);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) at(V, r, c) = complex{r == c ? 1.0 : 0.0, 0.0};
  for (int it = 0; it < iterations; ++it) {
    qr_factor(e);
    qr_apply_Q(e, V.data(), V.rows(), n);  // V = Q V: the latest factor on the left
    qr_next_iterate(e);
    std::swap(e.ak, e.next);
  }
  // The triangular factor, now in next; -R(k, k) = e^{i theta_k} |x_k|.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) at(D, r, c) = e.next[r + static_cast<std::size_t>(n) * c];
  for (int i = 0; i < n; ++i) {
    complex& d = at(D, i, i);
    d = complex{-d.re, -d.im};
  }
}

}  // namespace duowalk
