#include "walk/coin_shift.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "coins/coin_vectors.h"
#include "coins/joint_coin.h"
#include "base/packet.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include "base/vector_width.h"
#include "base/threads.h"

namespace duowalk {

namespace {

// How many nodes ahead the next input is asked for while this one is coined.
constexpr int prefetch_nodes = 32;

// Where the four components of node (p, q) go: moves.row(res, p) is the
// destination of row p's nodes, .slots(q, s) those of node (p, q). Everything
// a row needs is held by value, as the stores (byte copies) could otherwise
// alias it and force it to be read again at every node.
struct torus_moves {
  int n1;
  // Component k of (p, q) moves to (p + d1(k), q + d2(k)), both walkers
  // wrapping round their cycles.
  struct row_moves {
    complex* up;    // row p + 1
    complex* down;  // row p - 1
    int n1;
    void slots(int q, complex* s[4]) const {
      const std::size_t right = static_cast<std::size_t>(q + 1 == n1 ? 0 : q + 1) * 4;
      const std::size_t left = static_cast<std::size_t>(q == 0 ? n1 - 1 : q - 1) * 4;
      s[0] = up + right + 0;
      s[1] = up + left + 1;
      s[2] = down + right + 2;
      s[3] = down + left + 3;
    }
  };
  row_moves row(complex* res, int p) const {
    const std::size_t up = static_cast<std::size_t>(p + 1 == n1 ? 0 : p + 1) * n1;
    const std::size_t down = static_cast<std::size_t>(p == 0 ? n1 - 1 : p - 1) * n1;
    return {res + up * 4, res + down * 4, n1};
  }
};
// The closed-torus moves with this step's broken links, when no two broken
// links of one walker meet at a site: a walker whose move would cross a
// broken link stays on its site with its coin bit flipped (walker 1's bit 2,
// walker 2's bit 1); the other walker moves as usual. This is the table the
// link rewrites make from the torus, computed instead of read.
struct linked_torus_moves {
  int n1;
  const char* up_blocked;     // [p]: walker 1's link between rows p and p + 1 is broken
  const char* right_blocked;  // [q]: walker 2's link between columns q and q + 1
  struct row_moves {
    complex* up;    // where the components moving up (0, 1) go, with their bit 2
    complex* down;  // and those moving down (2, 3)
    int up_bit, down_bit;
    const char* right_blocked;
    int n1;
    void slots(int q, complex* s[4]) const {
      const bool right_stays = right_blocked[q] != 0;
      const bool left_stays = q > 0 && right_blocked[q - 1] != 0;  // the closing link holds
      const std::size_t right =
          static_cast<std::size_t>(right_stays ? q : (q + 1 == n1 ? 0 : q + 1)) * 4;
      const std::size_t left =
          static_cast<std::size_t>(left_stays ? q : (q == 0 ? n1 - 1 : q - 1)) * 4;
      const int right_bit = right_stays ? 1 : 0, left_bit = left_stays ? 0 : 1;
      s[0] = up + right + (up_bit | right_bit);
      s[1] = up + left + (up_bit | left_bit);
      s[2] = down + right + (down_bit | right_bit);
      s[3] = down + left + (down_bit | left_bit);
    }
  };
  row_moves row(complex* res, int p) const {
    const bool up_stays = up_blocked[p] != 0;
    const bool down_stays = p > 0 && up_blocked[p - 1] != 0;
    const std::size_t up = static_cast<std::size_t>(up_stays ? p : (p + 1 == n1 ? 0 : p + 1)) * n1;
    const std::size_t down =
        static_cast<std::size_t>(down_stays ? p : (p == 0 ? n1 - 1 : p - 1)) * n1;
    return {res + up * 4, res + down * 4, up_stays ? 2 : 0, down_stays ? 0 : 2, right_blocked, n1};
  }
};

struct table_moves {
  int n1;
  const int* tab;
  struct row_moves {
    const int* entries;  // the table rows of row p's nodes
    complex* res;
    void slots(int q, complex* s[4]) const {
      const int* e = entries + static_cast<std::size_t>(q) * 8;
      for (int k = 0; k < 4; ++k)
        s[k] = res + static_cast<std::size_t>(e[2 * k]) * 4 + e[2 * k + 1];
    }
  };
  row_moves row(complex* res, int p) const {
    return {tab + static_cast<std::size_t>(p) * n1 * 8, res};
  }
};

// Each walker's coin at every position for this step, in the layout of one kernel.
template <class A, class B>
struct step_coins {
  std::vector<A> w1;
  std::vector<B> w2;
};
// The kernel layouts, in the order of kernel_coins' alternatives.
enum layout_kind { real_pairs_kind, complex_pairs_kind, real_quads, complex_quads, real_crossed };

}  // namespace

// The coins of one build (prepare_coins) in the layout of the kernel that
// read them first, kept by the engine until the coins are built again.
struct kernel_coins {
  long revision = -1;  // the build: coin_tables::coins_revision
  std::variant<step_coins<real_coin_pairs, real_coin_pairs>,
               step_coins<complex_coin_pairs, complex_coin_pairs>
#ifdef DUOWALK_WIDE_VECTORS
               ,
               step_coins<real_coin_quads_A, real_coin_quads_B>,
               step_coins<complex_coin_quads_A, complex_coin_quads_B>
#endif
#ifdef DUOWALK_VECTORS_512
               ,
               step_coins<real_coin_quads_A, real_coin_crossed_B>
#endif
               >
      coins;
};

namespace {

// The coins of the last build in one layout: made once per build and
// kernel, and shared by every step until the coins are built again.
template <class A, class B, class MakeA, class MakeB>
std::shared_ptr<const step_coins<A, B>> coins_of_step(simulation& ctx, MakeA make_a, MakeB make_b) {
  const std::shared_ptr<const kernel_coins>& kept = ctx.engine.coin_layout;
  if (kept != nullptr && kept->revision == ctx.coins.coins_revision &&
      std::holds_alternative<step_coins<A, B>>(kept->coins))
    return std::shared_ptr<const step_coins<A, B>>(kept, &std::get<step_coins<A, B>>(kept->coins));
  auto layout = std::make_shared<kernel_coins>();
  layout->revision = ctx.coins.coins_revision;
  step_coins<A, B>& c = layout->coins.template emplace<step_coins<A, B>>();
  c.w1.reserve(ctx.coins.coins_w1.size());
  c.w2.reserve(ctx.coins.coins_w2.size());
  for (const matrix& m : ctx.coins.coins_w1) c.w1.push_back(make_a(m));
  for (const matrix& m : ctx.coins.coins_w2) c.w2.push_back(make_b(m));
  ctx.engine.coin_layout = layout;
  return std::shared_ptr<const step_coins<A, B>>(layout, &c);
}

// One walker-1 row p of box b with 128-bit vectors (one amplitude each).
template <class Pairs, class Moves>
void coin_row(const step_coins<Pairs, Pairs>& coins, const Moves& moves, int n1, int p,
              const reach_box& b, const complex* in, complex* res) {
  const Pairs A = coins.w1[p];
  const Pairs* w2 = coins.w2.data();
  const auto to = moves.row(res, p);
  const complex* row = in + static_cast<std::size_t>(p) * n1 * 4;
  const int q0 = b.lo2, q1 = b.hi2;
  for (int q = q0; q <= q1; ++q) {
    const complex* v = row + static_cast<std::size_t>(q) * 4;
    __builtin_prefetch(v + 4 * prefetch_nodes);
    packet<1> u[4] = {};
    if (!empty_node(v)) joint_coin_pairs(A, w2[q], v, u);
    complex* s[4];
    to.slots(q, s);
    for (int k = 0; k < 4; ++k) store<1>(s[k], u[k]);
  }
}

#ifdef DUOWALK_WIDE_VECTORS
// The same row with 256-bit vectors: (w0 | w1) and (w2 | w3) from the node's
// amplitudes each in both halves, then (u0 | u1) and (u2 | u3).
template <bool Real, class A, class B, class Moves>
DUOWALK_PACKET_INLINE void coin_row_wide_body(const step_coins<A, B>& coins, const Moves& moves,
                                              int n1, int p, const reach_box& b, const complex* in,
                                              complex* res) {
  const A& a = coins.w1[p];
  const B* w2 = coins.w2.data();
  const auto to = moves.row(res, p);
  const complex* row = in + static_cast<std::size_t>(p) * n1 * 4;
  const int q0 = b.lo2, q1 = b.hi2;
  // Walker 1's coin at this row, in registers for the whole row.
  packet<2> a0{}, a1{}, a2{}, a3{}, a0i{}, a1i{}, a2i{}, a3i{};
  if constexpr (Real) {
    a0 = load<2>(a.m[0]), a1 = load<2>(a.m[1]), a2 = load<2>(a.m[2]), a3 = load<2>(a.m[3]);
  } else {
    a0 = load<2>(a.re[0]), a1 = load<2>(a.re[1]), a2 = load<2>(a.re[2]), a3 = load<2>(a.re[3]);
    a0i = load<2>(a.im[0]), a1i = load<2>(a.im[1]), a2i = load<2>(a.im[2]);
    a3i = load<2>(a.im[3]);
  }
  for (int q = q0; q <= q1; ++q) {
    const complex* v = row + static_cast<std::size_t>(q) * 4;
    __builtin_prefetch(v + 4 * prefetch_nodes);
    complex* s[4];
    to.slots(q, s);
    if (empty_node(v)) {
      for (int k = 0; k < 4; ++k) s[k][0] = complex{0.0, 0.0};
      continue;
    }
    packet<2> V[4];
    for (int k = 0; k < 4; ++k) V[k] = broadcast<2>(v + k);
    const B& c = w2[q];
    packet<2> W01, W23, U01, U23;
    if constexpr (Real) {
      const packet<2> x = load<2>(c.x), y = load<2>(c.y);
      W01 = x * V[0] + y * V[1];
      W23 = x * V[2] + y * V[3];
      U01 = a0 * W01 + a2 * W23;
      U23 = a1 * W01 + a3 * W23;
    } else {
      const packet<2> xr = load<2>(c.x_re), xi = load<2>(c.x_im), yr = load<2>(c.y_re),
                      yi = load<2>(c.y_im);
      W01 = xr * V[0] + xi * swap_parts(V[0]) + yr * V[1] + yi * swap_parts(V[1]);
      W23 = xr * V[2] + xi * swap_parts(V[2]) + yr * V[3] + yi * swap_parts(V[3]);
      const packet<2> S01 = swap_parts(W01), S23 = swap_parts(W23);
      U01 = a0 * W01 + a0i * S01 + a2 * W23 + a2i * S23;
      U23 = a1 * W01 + a1i * S01 + a3 * W23 + a3i * S23;
    }
    store_pair(s[0], s[1], U01);
    store_pair(s[2], s[3], U23);
  }
}
// The row compiled for AVX: its packets never leave the body inlined here.
template <bool Real, class A, class B, class Moves>
__attribute__((target("avx"))) void coin_row_wide(const step_coins<A, B>& coins, const Moves& moves,
                                                  int n1, int p, const reach_box& b,
                                                  const complex* in, complex* res) {
  coin_row_wide_body<Real>(coins, moves, n1, p, b, in, res);
}
#endif

#ifdef DUOWALK_VECTORS_512
// Walker 1's coin at one row for the 512-bit kernel. Complex coins: each
// packet two elements side by side, (a0 | a0 | a1 | a1) and
// (a2 | a2 | a3 | a3), with their (-im, im) parts too. Real coins, which pair
// each w with its partner of walker 1's other coin state as walker 2's do
// (real_coin_crossed_B): a01 = (a0 | a0 | a3 | a3) on (w0 | w1 | w2 | w3),
// a23 = (a2 | a2 | a1 | a1) on (w2 | w3 | w0 | w1).
struct row_coin_512 {
  packet<4> a01, a23, a01i, a23i;
};

// A node's joint coin for the 512-bit kernel, lane by lane the products and
// sums of the 256-bit kernel. Real coins: W = (w0 | w1 | w2 | w3) = x V + y Vp
// with V = (v0 | v1 | v2 | v3) and Vp = (v1 | v0 | v3 | v2) (see
// real_coin_crossed_B), then U = (u0 | u1 | u2 | u3) = a01 W + a23 Wp with
// Wp = (w2 | w3 | w0 | w1): u0 = a0 w0 + a2 w2, u1 = a0 w1 + a2 w3,
// u2 = a3 w2 + a1 w0, u3 = a3 w3 + a1 w1, each the plain pass's two products
// (the sum of two is the same in either order), one rearrangement each.
// Complex coins, whose sums of four terms must keep their order, take the
// amplitudes each in all four places, Vk = (vk | vk | vk | vk) (loaded so):
// (w0 | w1 | w0 | w1) from V0 and V1, (w2 | w3 | w2 | w3) from V2 and V3, with
// walker 2's (b0 | b1 | b0 | b1) and (b2 | b3 | b2 | b3). An empty node (every
// lane +0 or -0: no bit but the sign, `no_sign` the other bits) gives +0 in
// every lane, without arithmetic, as the other kernels store.
template <bool Real, class B>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> coined_node_512(const row_coin_512& a,
                                                                    const B& c, const complex* v,
                                                                    __m512i no_sign) {
  const packet<4> V = load<4>(v);
  if (_mm512_test_epi64_mask(reinterpret_cast<__m512i>(V), no_sign) == 0) return splat<4>(0.0);
  if constexpr (Real) {
    const packet<4> x = both_halves_of(c.x), y = both_halves_of(c.y);
    const packet<4> W = x * V + y * shuffle<2, 3, 0, 1, 6, 7, 4, 5>(V);
    return a.a01 * W + a.a23 * shuffle<4, 5, 6, 7, 0, 1, 2, 3>(W);
  } else {
    const packet<4> V0 = in_every_place(v), V1 = in_every_place(v + 1), V2 = in_every_place(v + 2),
                    V3 = in_every_place(v + 3);
    const packet<4> xr = both_halves_of(c.x_re), xi = both_halves_of(c.x_im),
                    yr = both_halves_of(c.y_re), yi = both_halves_of(c.y_im);
    const packet<4> W01 = xr * V0 + xi * swap_parts(V0) + yr * V1 + yi * swap_parts(V1);
    const packet<4> W23 = xr * V2 + xi * swap_parts(V2) + yr * V3 + yi * swap_parts(V3);
    return a.a01 * W01 + a.a01i * swap_parts(W01) + a.a23 * W23 + a.a23i * swap_parts(W23);
  }
}

// The same for node q of a row, the next input asked for meanwhile.
template <bool Real, class B>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 packet<4> coined_at_512(const row_coin_512& a, const B* w2,
                                                                  const complex* row, int q,
                                                                  __m512i no_sign) {
  const complex* v = row + static_cast<std::size_t>(q) * 4;
  __builtin_prefetch(v + 4 * prefetch_nodes);
  return coined_node_512<Real>(a, w2[q], v, no_sign);
}

// Column c of rows p + 1 (slots 0, 1) and p - 1 (slots 2, 3) from the
// post-coin amplitudes of nodes c - 1 and c + 1 of row p: (u0 | u1) and
// (u2 | u3) of the blend (u0, u2 of c - 1; u1, u3 of c + 1).
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 void put_column_512(complex* up, complex* down, int c,
                                                             packet<4> before, packet<4> after) {
  const packet<4> z = reinterpret_cast<packet<4>>(_mm512_mask_blend_pd(
      0xcc, reinterpret_cast<__m512d>(before), reinterpret_cast<__m512d>(after)));
  const std::size_t at = static_cast<std::size_t>(c) * 4;
  store<2>(up + at, lower(z));
  store<2>(down + at + 2, upper(z));
}

// One walker-1 row p of box b on the plain torus with 512-bit vectors. The
// shift is made as a gather along the row: node c of row p + 1 takes
// (u0 of node c - 1, u1 of node c + 1) from row p, and node c of row p - 1
// (u2 of c - 1, u3 of c + 1); one blend of the two nodes' vectors makes both
// pairs, and its halves are stored as they are, 256 bits each, instead of
// four 128-bit stores per node. Every column that a node of the box moves
// into is written, with zeros where both its sources lie outside the box
// (that is what the scatter leaves there: those slots' one source is empty).
// Nodes outside the box are empty, so where the box leaves at most one
// column out every column is coined, round the cycle.
template <bool Real, class A, class B>
DUOWALK_PACKET_INLINE DUOWALK_TARGET_512 void coin_row_512_body(const step_coins<A, B>& coins,
                                                                int n1, int p, const reach_box& b,
                                                                const complex* in, complex* res) {
  const int lo2 = b.lo2, hi2 = b.hi2;
  if (hi2 < lo2) return;
  const A& a = coins.w1[p];
  const B* w2 = coins.w2.data();
  row_coin_512 ac{};
  if constexpr (Real) {
    ac.a01 = join(load<2>(a.m[0]), load<2>(a.m[3]));
    ac.a23 = join(load<2>(a.m[2]), load<2>(a.m[1]));
  } else {
    ac.a01 = load<4>(a.re[0]), ac.a23 = load<4>(a.re[2]);
    ac.a01i = load<4>(a.im[0]), ac.a23i = load<4>(a.im[2]);
  }
  const __m512i no_sign = _mm512_set1_epi64(0x7fffffffffffffffLL);
  const auto to = torus_moves{n1}.row(res, p);
  complex* const up = to.up;
  complex* const down = to.down;
  const complex* row = in + static_cast<std::size_t>(p) * n1 * 4;
  const packet<4> zero = splat<4>(0.0);
  if (hi2 - lo2 + 1 >= n1 - 1) {
    const packet<4> first = coined_at_512<Real>(ac, w2, row, 0, no_sign);
    packet<4> before = coined_at_512<Real>(ac, w2, row, n1 - 1, no_sign), here = first;
    for (int c = 0; c + 1 < n1; ++c) {
      const packet<4> after = coined_at_512<Real>(ac, w2, row, c + 1, no_sign);
      put_column_512(up, down, c, before, after);
      before = here;
      here = after;
    }
    put_column_512(up, down, n1 - 1, before, first);
    return;
  }
  // Columns lo2 - 1 .. hi2 + 1 (wrapping round the cycle only at the two ends);
  // lo2 - 2, lo2 - 1, hi2 + 1 and hi2 + 2 lie outside the box.
  const auto wrap = [n1](int c) { return c < 0 ? c + n1 : (c >= n1 ? c - n1 : c); };
  packet<4> before = zero, here = coined_at_512<Real>(ac, w2, row, lo2, no_sign);
  put_column_512(up, down, wrap(lo2 - 1), zero, here);
  for (int c = lo2; c < hi2; ++c) {
    const packet<4> after = coined_at_512<Real>(ac, w2, row, c + 1, no_sign);
    put_column_512(up, down, c, before, after);
    before = here;
    here = after;
  }
  put_column_512(up, down, hi2, before, zero);
  put_column_512(up, down, wrap(hi2 + 1), here, zero);
}
template <bool Real, class A, class B>
DUOWALK_TARGET_512 void coin_row_512(const step_coins<A, B>& coins, int n1, int p,
                                     const reach_box& b, const complex* in, complex* res) {
  coin_row_512_body<Real>(coins, n1, p, b, in, res);
}
#endif

// Every row of box b, shared among the threads; row_fn(p) does one row.
// With a hand-over h, each thread takes one run of consecutive rows, as long
// as its speed in the pass before asks (runs_by_speed, the seconds per row
// read from and left in row_seconds), and every row r of out in [h.lo, h.hi]
// goes to h.ready(r) once it is final, that is once every row of b that
// moves amplitudes into it (r - 1, r and r + 1 cyclically: moves stay within
// one site) is done: right after the last of them where one thread did them
// all, while the row is still in that core's cache; after all threads are
// done for the few rows at the seams between threads. Each row is handed
// over exactly once.
template <class RowFn>
void each_row(const reach_box& b, int n1, RowFn row_fn, const row_handover* h,
              std::vector<double>& row_seconds) {
  const int rows = b.hi1 - b.lo1 + 1;
  [[maybe_unused]] const long nodes = static_cast<long>(rows) * (b.hi2 - b.lo2 + 1);
  if (h == nullptr) {
#pragma omp parallel for schedule(static) if (rows >= parallel_min_sites) \
    num_threads(threads_for_nodes(rows, nodes))
    for (int p = b.lo1; p <= b.hi1; ++p) row_fn(p);
    return;
  }
  // done[r]: handed over already; only the thread that does every source
  // row of r looks at it before the threads meet.
  std::vector<unsigned char> done(static_cast<std::size_t>(n1), 0);
  const int team = rows >= parallel_min_sites ? threads_for_nodes(rows, nodes) : 1;
  const std::vector<int> runs = runs_by_speed(row_seconds, rows, team, 2);
  std::vector<double> seconds(static_cast<std::size_t>(team), 0.0);
  bool timed = false;
#pragma omp parallel if (team > 1) num_threads(team)
  {
    const int k = thread_index(), threads = team_size();
    const bool as_asked = threads == team;  // the runs were cut for this team
    const int first = b.lo1 + (as_asked ? runs[static_cast<std::size_t>(k)]
                                        : static_cast<int>(static_cast<long>(rows) * k / threads));
    const int last = b.lo1 - 1 +
                     (as_asked ? runs[static_cast<std::size_t>(k) + 1]
                               : static_cast<int>(static_cast<long>(rows) * (k + 1) / threads));
    const auto start = std::chrono::steady_clock::now();
    // Hands r over if every row of b that moves into it is in first..p.
    const auto hand_over_if_final = [&](int r, int p) {
      r = (r + n1) % n1;
      if (r < h->lo || r > h->hi || done[static_cast<std::size_t>(r)]) return;
      for (int d = -1; d <= 1; ++d) {
        const int source = (r + d + n1) % n1;
        const bool in_b = source >= b.lo1 && source <= b.hi1;
        if (in_b && (source < first || source > p)) return;
      }
      done[static_cast<std::size_t>(r)] = 1;
      (*h->ready)(r);
    };
    for (int p = first; p <= last; ++p) {
      row_fn(p);
      hand_over_if_final(p - 1, p);
      if (p == last) {
        hand_over_if_final(p, p);
        hand_over_if_final(p + 1, p);
      }
    }
    if (as_asked && last >= first)
      seconds[static_cast<std::size_t>(k)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
          (last - first + 1);
    if (k == 0) timed = as_asked;
#pragma omp barrier
#pragma omp for schedule(static)
    for (int r = h->lo; r <= h->hi; ++r)
      if (!done[static_cast<std::size_t>(r)]) (*h->ready)(r);
  }
  if (timed && team > 1)
    row_seconds = std::move(seconds);  // seconds per row, for the next pass's runs
  else
    row_seconds.clear();
}

// The layout of the coins of the last build for the kernel in use: the one
// cached where it is of this build and kernel (the coins were looked at
// then), else by whether every coin is real.
layout_kind layout_for(const simulation& ctx, bool wide, bool with_512) {
  const std::shared_ptr<const kernel_coins>& kept = ctx.engine.coin_layout;
  const auto fits = [&](layout_kind k) {
    if (k == real_crossed) return with_512;
    if (k == real_quads) return wide && !with_512;
    if (k == complex_quads) return wide;
    return !wide;
  };
  if (kept != nullptr && kept->revision == ctx.coins.coins_revision) {
    const layout_kind cached = static_cast<layout_kind>(kept->coins.index());
    if (fits(cached)) return cached;
  }
  const bool real = coins_are_real(ctx.coins);
  if (with_512 && real) return real_crossed;
  if (wide) return real ? real_quads : complex_quads;
  return real ? real_pairs_kind : complex_pairs_kind;
}

template <class Moves>
std::function<void(int)> rows_with(simulation& ctx, const Moves& moves, const reach_box& b,
                                   const state& cur, state& out) {
  const int n1 = ctx.lat.Nodes1D;
  const complex* in = cur.amp.data();
  complex* res = out.amp.data();
#ifdef DUOWALK_WIDE_VECTORS
  const bool wide = wide_vectors_in_use();
#else
  const bool wide = false;
#endif
#ifdef DUOWALK_VECTORS_512
  // The 512-bit kernel makes the moves of the plain torus alone.
  const bool with_512 = std::is_same_v<Moves, torus_moves> && vectors_512_in_use();
#else
  const bool with_512 = false;
#endif
  const layout_kind kind = layout_for(ctx, wide, with_512);
#ifdef DUOWALK_VECTORS_512
  if (kind == real_crossed)
    return [coins = coins_of_step<real_coin_quads_A, real_coin_crossed_B>(ctx, real_quads_A,
                                                                         real_crossed_B),
            n1, b, in, res](int p) { coin_row_512<true>(*coins, n1, p, b, in, res); };
  if (with_512 && kind == complex_quads)
    return [coins = coins_of_step<complex_coin_quads_A, complex_coin_quads_B>(ctx, complex_quads_A,
                                                                             complex_quads_B),
            n1, b, in, res](int p) { coin_row_512<false>(*coins, n1, p, b, in, res); };
#endif
#ifdef DUOWALK_WIDE_VECTORS
  if (kind == real_quads)
    return [coins = coins_of_step<real_coin_quads_A, real_coin_quads_B>(ctx, real_quads_A,
                                                                       real_quads_B),
            moves, n1, b, in, res](int p) {
      coin_row_wide<true>(*coins, moves, n1, p, b, in, res);
    };
  if (kind == complex_quads)
    return [coins = coins_of_step<complex_coin_quads_A, complex_coin_quads_B>(ctx, complex_quads_A, complex_quads_B),
            moves, n1, b, in, res](int p) {
      coin_row_wide<false>(*coins, moves, n1, p, b, in, res);
    };
#endif
  if (kind == real_pairs_kind)
    return [coins = coins_of_step<real_coin_pairs, real_coin_pairs>(ctx, real_pairs,
                                                                    real_pairs),
            moves, n1, b, in, res](int p) { coin_row(*coins, moves, n1, p, b, in, res); };
  return [coins = coins_of_step<complex_coin_pairs, complex_coin_pairs>(ctx, complex_pairs,
                                                                         complex_pairs),
          moves, n1, b, in, res](int p) { coin_row(*coins, moves, n1, p, b, in, res); };
}

}  // namespace

std::function<void(int)> coin_and_shift_rows(simulation& ctx, const step_moves& m,
                                             const reach_box& b, const state& cur, state& out) {
  const int n1 = ctx.lat.Nodes1D;
  if (m.table != nullptr) return rows_with(ctx, table_moves{n1, m.table->data()}, b, cur, out);
  if (m.links != nullptr && m.links->any)
    return rows_with(
        ctx, linked_torus_moves{n1, m.links->walker1.data(), m.links->walker2.data()}, b, cur,
        out);
  return rows_with(ctx, torus_moves{n1}, b, cur, out);
}

void coin_and_shift(simulation& ctx, const step_moves& m, const reach_box& b,
                    const state& cur, state& out, const row_handover* h) {
  each_row(b, ctx.lat.Nodes1D, coin_and_shift_rows(ctx, m, b, cur, out), h, ctx.engine.step_row_seconds);
}

}  // namespace duowalk
