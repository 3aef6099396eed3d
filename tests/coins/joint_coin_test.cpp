/*
 * Checks the coin step of the two-walker state, where each node has four amplitudes and index 2 a
 * + b joins walker 1's coin state a with walker 2's b. prepare_coins makes all the draws and fills
 * coins_w1 and coins_w2 with one matrix per position; apply_joint_coin then applies their product
 * at each node, from one state into another. The literal coin2D does both in one call and serves
 * as the reference. Test data come from std::rand and the coins from the simulation's own rng, so
 * a test that needs to repeat a run seeds both.
 */
#include "coins/joint_coin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "coins/coin_catalogue.h"
#include "support/lattice_fixture.h"
#include "model/lattice.h"
#include "literal/coins.h"

namespace duowalk {
namespace {

using cx = std::complex<double>;
using testing::new_lattice;
using testing::rand_draws_used;

cx el(const matrix& M, int r, int c) { return {at(M, r, c).re, at(M, r, c).im}; }
cx amp(const state& s, int n, int k) { return {amplitude(s, n, k).re, amplitude(s, n, k).im}; }

// The product is formed in double before the division, so nothing is cut to an integer. Both ends
// can occur: for -1 .. 1, rand() = RAND_MAX gives exactly 1.
double uniform(double lo, double hi) { return lo + (hi - lo) * std::rand() / RAND_MAX; }

// The state is not normalised, so checks on its norm must be relative to the norm it starts with.
void random_state(state& s) {
  for (complex& a : s.amp) a = {uniform(-1, 1), uniform(-1, 1)};
}

void random_matrix(matrix& M) {
  for (int e = 0; e < M.rows() * M.cols(); ++e) M.data()[e] = {uniform(-1, 1), uniform(-1, 1)};
}

// Random codes per walker and position, from `codes`, with every record and
// per-step coin that codes 4 and 5 read filled.
void random_setup(simulation& ctx, const std::vector<int>& codes, int line) {
  ctx.desc.different_line = static_cast<line_mode>(line);
  ctx.desc.walker1.impurity_rate = 0.3;
  ctx.desc.walker2.impurity_rate = 0.4;
  ctx.coins.range1.assign(ctx.lat.Nodes1D, angle_bounds{});
  ctx.coins.range2.assign(ctx.lat.Nodes1D, angle_bounds{});
  for (int k = 0; k < ctx.lat.Nodes1D; ++k) {
    // The bounds are drawn independently, so a pair may well be reversed.
    for (double& v : ctx.coins.range1[k]) v = uniform(-3, 3);
    for (double& v : ctx.coins.range2[k]) v = uniform(-3, 3);
    ctx.coins.pos_coin[k] = {codes[std::rand() % codes.size()], codes[std::rand() % codes.size()]};
  }
  // Built from three angles, the per-step coins are unitary, which the norm test relies on for
  // code 5.
  three_angle_coin(ctx.coins.randomt_1, uniform(0, 3), uniform(0, 3), uniform(0, 3));
  three_angle_coin(ctx.coins.randomt_2, uniform(0, 3), uniform(0, 3), uniform(0, 3));
}

// Codes 2 and 9 give the zero coin, which loses norm; the unitary list leaves them out. Impurities
// keep that list unitary, because they put in code 3.
const std::vector<int> all_codes = {-2, -1, 0, 1, 2, 3, 4, 5, 9};
const std::vector<int> unitary_codes = {-2, -1, 0, 1, 3, 4, 5};

TEST(KronAB, ElementTwoABTwoCDIsACTimesBD) {
  std::srand(3);
  simulation ctx;
  matrix A(2, 2), B(2, 2);
  // kron_A_B leaves its product in random_coin. This simulation is made without new_lattice, so
  // the test gives the matrix its 4 x 4 size itself.
  ctx.coins.random_coin = matrix(4, 4);
  random_matrix(A);
  random_matrix(B);
  kron_A_B(ctx.coins, A, B);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d)
          EXPECT_LT(
              std::abs(el(ctx.coins.random_coin, 2 * a + b, 2 * c + d) - el(A, a, c) * el(B, b, d)),
              1e-15);
}

// A is 3 x 2, so rows and columns mixed up would show. The quotient by 2 picks the element of A
// and the remainder that of B: D(5, 2) is A(2, 1) B(1, 0).
TEST(Kron, GeneralProductWithASquareSecondFactor) {
  std::srand(4);
  simulation ctx;
  matrix A(3, 2), B(2, 2), D(6, 4);
  random_matrix(A);
  random_matrix(B);
  kron(D, A, B);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_LT(std::abs(el(D, r, c) - el(A, r / 2, c / 2) * el(B, r % 2, c % 2)), 1e-15);
}

// The fast form against the literal one, same random stream for both, on
// random states and random codes (zero coins included).
TEST(JointCoin, FastFormAgreesWithTheLiteralForm) {
  for (int N : {0, 1, 2, 4})
    for (int line : {0, 1, 2}) {
      auto lit = new_lattice(N);
      auto fast = new_lattice(N);
      // The same seed is set before each setup, so both simulations get equal codes, bounds and
      // per-step coins. Without the second call the setup for the fast form would go on with later
      // numbers.
      std::srand(500 + 7 * N + line);
      random_setup(*lit, all_codes, line);
      std::srand(500 + 7 * N + line);
      random_setup(*fast, all_codes, line);
      state cur = initialize_state(lit->lat), scratch = initialize_state(lit->lat);
      random_state(cur);
      // coin2D overwrites cur with its result, so the fast form needs a copy of the input.
      const state before = cur;
      state out = initialize_state(fast->lat);

      lit->rng.seed(77);
      coin2D(lit->lat, lit->desc, lit->coins, lit->rng, cur, scratch);
      // One more number is drawn after each form. If the two agree, both forms have left their
      // streams at the same place, which equal amplitudes alone would not show.
      const int next_lit = lit->rng.next();
      fast->rng.seed(77);
      prepare_coins(fast->lat, fast->desc, fast->coins, fast->rng);
      apply_joint_coin(fast->lat, fast->coins, before, out);
      EXPECT_EQ(fast->rng.next(), next_lit) << "draws differ, N " << N << " line " << line;

      double worst = 0;
      for (std::size_t e = 0; e < out.amp.size(); ++e) {
        worst = std::max(worst, std::abs(out.amp[e].re - cur.amp[e].re));
        worst = std::max(worst, std::abs(out.amp[e].im - cur.amp[e].im));
        // After coin2D the scratch state is expected to hold the same result as cur, bit for bit.
        EXPECT_EQ(scratch.amp[e].re, cur.amp[e].re);
        EXPECT_EQ(scratch.amp[e].im, cur.amp[e].im);
      }
      // The forms may add and multiply in a different order, so a small rounding difference is
      // allowed.
      EXPECT_LT(worst, 1e-14) << "N " << N << " line " << line;
    }
}

// A product coin vector u (x) v stays a product: (A u) (x) (B v), with A
// walker 1's coin at i and B walker 2's at j, computed independently.
TEST(JointCoin, ProductVectorsStayProducts) {
  const int N = 3;
  auto ctx = new_lattice(N);
  std::srand(21);
  random_setup(*ctx, all_codes, 1);
  ctx->rng.seed(21);
  prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
  state cur = initialize_state(ctx->lat), out = initialize_state(ctx->lat);
  // Two entries per node: u is walker 1's coin vector and v walker 2's.
  std::vector<cx> u(2 * ctx->lat.Nodes), v(2 * ctx->lat.Nodes);
  for (int n = 0; n < ctx->lat.Nodes; ++n) {
    for (int c = 0; c < 2; ++c) {
      u[2 * n + c] = {uniform(-1, 1), uniform(-1, 1)};
      v[2 * n + c] = {uniform(-1, 1), uniform(-1, 1)};
    }
    for (int k = 0; k < 4; ++k) {
      // k / 2 is walker 1's coin state and k % 2 walker 2's, so index 2 holds u[2 n + 1] v[2 n].
      const cx z = u[2 * n + k / 2] * v[2 * n + k % 2];
      amplitude(cur, n, k) = {z.real(), z.imag()};
    }
  }
  apply_joint_coin(ctx->lat, ctx->coins, cur, out);
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int n = biject(ctx->lat, i, j);
      // Positions run from -N to N and the coin arrays from 0, hence the shift: for N = 3,
      // position -3 has entry 0 and position 3 entry 6.
      const matrix& A = ctx->coins.coins_w1[i + N];
      const matrix& B = ctx->coins.coins_w2[j + N];
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          const cx Au = el(A, a, 0) * u[2 * n] + el(A, a, 1) * u[2 * n + 1];
          const cx Bv = el(B, b, 0) * v[2 * n] + el(B, b, 1) * v[2 * n + 1];
          EXPECT_LT(std::abs(amp(out, n, 2 * a + b) - Au * Bv), 1e-14)
              << "(" << i << ", " << j << ") index " << 2 * a + b;
        }
    }
}

TEST(JointCoin, UnitaryCoinsConserveTheNorm) {
  for (int N : {1, 3, 5})
    for (int line : {0, 1}) {
      auto ctx = new_lattice(N);
      std::srand(40 + N + line);
      ctx->rng.seed(40 + N + line);
      random_setup(*ctx, unitary_codes, line);
      state cur = initialize_state(ctx->lat), out = initialize_state(ctx->lat);
      random_state(cur);
      const double before = prob_test(cur);
      for (int s = 0; s < 3; ++s) {
        // The coins are prepared anew for each step, so impurities and random coins change between
        // steps while the norm has to stay.
        prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
        apply_joint_coin(ctx->lat, ctx->coins, cur, out);
        // The result becomes the input of the next step, and the old input is free to be
        // overwritten.
        std::swap(cur, out);
      }
      // The tolerance grows with the norm, which is far from 1 here: N = 5 has 121 nodes with four
      // amplitudes each, about 320 in all.
      EXPECT_NEAR(prob_test(cur), before, 1e-12 * before) << "N " << N << " line " << line;
    }
}

TEST(JointCoin, HadamardSquaredSpreadsCoinZeroEvenly) {
  auto ctx = new_lattice(2);  // fresh codes are all Hadamard
  state cur = initialize_state(ctx->lat), scratch = initialize_state(ctx->lat);
  const int n = biject(ctx->lat, 1, -1);
  amplitude(cur, n, 0) = {1.0, 0.0};
  coin2D(ctx->lat, ctx->desc, ctx->coins, ctx->rng, cur, scratch);
  for (int k = 0; k < 4; ++k) {
    // Each walker's Hadamard coin gives 1 / sqrt(2), and their product is 0.5 in all four
    // amplitudes.
    EXPECT_NEAR(amplitude(cur, n, k).re, 0.5, 1e-15) << k;
    EXPECT_NEAR(amplitude(cur, n, k).im, 0.0, 1e-15) << k;
  }
  // Every node's joint coin is the ready-made Hadamard (x) Hadamard.
  kron_A_B(ctx->coins, ctx->coins.coins_w1[0], ctx->coins.coins_w2[4]);
  // Hadamard2D writes into the same random_coin, so the product is copied out first and the matrix
  // then reset, lest old values pass for new ones.
  std::vector<complex> joint(ctx->coins.random_coin.data(), ctx->coins.random_coin.data() + 16);
  reset_matrix(ctx->coins.random_coin);
  Hadamard2D(ctx->coins);
  for (int e = 0; e < 16; ++e)
    EXPECT_NEAR(ctx->coins.random_coin.data()[e].re, joint[e].re, 1e-15) << e;
}

TEST(JointCoin, ZeroCoinEmptiesTheNodesOfItsPosition) {
  const int N = 2, i0 = 1;
  auto ctx = new_lattice(N);
  // Separate lines are needed here: on one line walker 2 would take walker 1's codes, and the
  // nodes with j = 1 would be emptied too.
  ctx->desc.different_line = line_mode::separate;
  ctx->coins.pos_coin[i0 + N][0] = 2;
  state cur = initialize_state(ctx->lat), out = initialize_state(ctx->lat);
  std::srand(8);
  random_state(cur);
  prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
  apply_joint_coin(ctx->lat, ctx->coins, cur, out);
  for (int i = -N; i <= N; ++i)
    for (int j = -N; j <= N; ++j) {
      const int n = biject(ctx->lat, i, j);
      double p = 0, p0 = 0;
      for (int k = 0; k < 4; ++k) {
        p += c_abs_sq(amplitude(out, n, k));
        p0 += c_abs_sq(amplitude(cur, n, k));
      }
      if (i == i0) {
        // Exactly zero, as each amplitude is a sum of products with zero.
        EXPECT_EQ(p, 0.0) << "(" << i << ", " << j << ")";
      } else {
        // The other nodes have Hadamard coins for both walkers, which move probability between the
        // four amplitudes of a node but not out of it.
        EXPECT_NEAR(p, p0, 1e-14) << "(" << i << ", " << j << ")";
      }
    }
}

// Impurity draws first, then position by position walker 1's coin draws
// before walker 2's; on a shared line walker 2 reuses walker 1's matrix.
// different_line 2: walker 2 has coins of its own, impurities are shared.
TEST(PrepareCoins, DrawOrderAndSharedLineCoins) {
  const int N = 2;
  for (int line : {0, 1, 2}) {
    auto ctx = new_lattice(N);
    ctx->desc.different_line = static_cast<line_mode>(line);
    for (auto& p : ctx->coins.pos_coin) p = {3, line != 0 ? 3 : 0};
    const int impurity_draws = line == 1 ? 2 * (2 * N - 1) : 2 * N - 1;
    const int coin_draws = line != 0 ? 6 * (2 * N + 1) : 3 * (2 * N + 1);
    EXPECT_EQ(rand_draws_used(ctx->rng, 55,
                              [&] { prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng); }),
              impurity_draws + coin_draws);

    matrix M(2, 2);
    random_stream ref(55);
    // Skips the impurity numbers, so that ref stands at the first coin's.
    for (int d = 0; d < impurity_draws; ++d) ref.next();
    for (int k = 0; k <= 2 * N; ++k) {
      random_matrix_1D(ref, M);
      for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(ctx->coins.coins_w1[k].data()[e].re, M.data()[e].re)
            << "line " << line << " k " << k;
        EXPECT_EQ(ctx->coins.coins_w1[k].data()[e].im, M.data()[e].im);
      }
      if (line != 0) random_matrix_1D(ref, M);
      for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(ctx->coins.coins_w2[k].data()[e].re, M.data()[e].re)
            << "line " << line << " k " << k;
        EXPECT_EQ(ctx->coins.coins_w2[k].data()[e].im, M.data()[e].im);
      }
    }
  }
}

// Coins that no step redraws are built once and kept while their codes and
// per-step coins stay the same; every change of either shows in the next
// step's coins, bit for bit those a fresh build gives.
TEST(PrepareCoins, KeptCoinsFollowEveryChangeOfTheirInputs) {
  const int N = 3;
  const auto per_step_coin = [](matrix& M, double t) {
    at(M, 0, 0) = {std::cos(t), 0.0};
    at(M, 0, 1) = {0.0, std::sin(t)};
    at(M, 1, 0) = {0.0, std::sin(t)};
    at(M, 1, 1) = {std::cos(t), 0.0};
  };
  // The order matters: walker 2's code at position 4 shows only once the lines are separate, and
  // the per-step coins only once position 1 has code 5.
  void (*changes[])(simulation&) = {
      [](simulation&) {},
      [](simulation& c) {
        c.coins.pos_coin[2] = {1, 0};
      },
      [](simulation& c) {
        c.coins.pos_coin[4] = {0, -1};
      },  // walker 2's code: unused on one line
      [](simulation& c) { c.desc.different_line = line_mode::separate; },
      [](simulation& c) {
        c.coins.pos_coin[1] = {5, 5};
      },
      [](simulation& c) { c.coins.pos_coin[0][1] = 2; },
  };
  // This simulation lives through all 18 passes, six changes with three values of t each, so its
  // coins may come from any earlier pass.
  auto kept = new_lattice(N);
  std::vector<void (*)(simulation&)> so_far;
  for (auto change : changes) {
    so_far.push_back(change);
    for (double t : {0.3, 0.3, 1.1}) {  // the per-step coins, again the same, then new
      auto fresh = new_lattice(N);
      for (simulation* c : {kept.get(), fresh.get()}) {
        // Both run through all changes so far. Repeating the old ones on kept does no harm, since
        // each assigns fixed values.
        for (auto f : so_far) f(*c);
        per_step_coin(c->coins.randomt_1, t);
        per_step_coin(c->coins.randomt_2, 2 * t);
      }
      prepare_coins(kept->lat, kept->desc, kept->coins, kept->rng);
      prepare_coins(fresh->lat, fresh->desc, fresh->coins, fresh->rng);
      for (int k = 0; k <= 2 * N; ++k)
        for (int e = 0; e < 4; ++e) {
          // e % 2 and e / 2 run through all four elements, compared without a tolerance.
          EXPECT_EQ(el(kept->coins.coins_w1[k], e % 2, e / 2),
                    el(fresh->coins.coins_w1[k], e % 2, e / 2))
              << "change " << so_far.size() << " t " << t << " k " << k;
          EXPECT_EQ(el(kept->coins.coins_w2[k], e % 2, e / 2),
                    el(fresh->coins.coins_w2[k], e % 2, e / 2))
              << "change " << so_far.size() << " t " << t << " k " << k;
        }
    }
  }
  // Nothing changed: no build at all.
  const long builds = kept->coins.coins_revision;
  prepare_coins(kept->lat, kept->desc, kept->coins, kept->rng);
  EXPECT_EQ(kept->coins.coins_revision, builds);
}

TEST(ReadyMadeCoins, GroverTwoDValuesAndImaginaryPartsLeftAsFound) {
  auto ctx = new_lattice(1);
  // The builders of the ready-made coins set only real parts; the 0.25 put in here must survive
  // both of them.
  for (int e = 0; e < 16; ++e) ctx->coins.random_coin.data()[e].im = 0.25;
  Grover2D(ctx->coins);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // This is one half everywhere less the identity, so each row has length 4 x 0.25 = 1.
      EXPECT_EQ(at(ctx->coins.random_coin, r, c).re, r == c ? -0.5 : 0.5);
      EXPECT_EQ(at(ctx->coins.random_coin, r, c).im, 0.25);
    }
  Hadamard2D(ctx->coins);
  // The sign at row 2 a + b, column 2 c + d is minus to the power a c + b d: at row 3, column 3
  // the two minus signs cancel.
  const double h[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(at(ctx->coins.random_coin, r, c).re, 0.5 * h[r][c]);
      EXPECT_EQ(at(ctx->coins.random_coin, r, c).im, 0.25);
    }
}

TEST(ReadyMadeCoins, RandomTwoDIsTheProductOfTwoRandomCoins) {
  auto ctx = new_lattice(1);
  EXPECT_EQ(rand_draws_used(ctx->rng, 19, [&] { random_matrix_2D(ctx->coins, ctx->rng); }), 6);
  random_stream ref(19);
  // Walker 1's factor takes the first three numbers and walker 2's the next three. Both are
  // rebuilt from ref, so the check does not rest on what random_matrix_2D left in A_C and B_C.
  random_matrix_1D(ref, ctx->coins.A_C);
  random_matrix_1D(ref, ctx->coins.B_C);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d)
          EXPECT_LT(std::abs(el(ctx->coins.random_coin, 2 * a + b, 2 * c + d) -
                             el(ctx->coins.A_C, a, c) * el(ctx->coins.B_C, b, d)),
                    1e-15);
}

TEST(ReadyMadeCoins, ReflectTwoDSwapsZeroThreeAndOneTwo) {
  auto ctx = new_lattice(1);
  matrix M(4, 4);
  reflect_coin_2D(ctx->coins, M);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The ones lie where r + c = 3, as in the product of two flips: both coin states are
      // reversed at once, so index 1 (0, 1) becomes index 2 (1, 0).
      EXPECT_EQ(at(M, r, c).re, r + c == 3 ? 1.0 : 0.0) << r << c;
      EXPECT_EQ(at(M, r, c).im, 0.0) << r << c;
    }
}

}  // namespace
}  // namespace duowalk
