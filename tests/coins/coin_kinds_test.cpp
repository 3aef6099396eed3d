// The coin kind table against what the walk does with each kind: the draws
// its build takes, whether what it builds is real, which codes are kinds,
// and the choice of the real kernel from the coins of a step.
#include "coins/coin_kinds.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "coins/coin_catalogue.h"
#include "coins/coin_selection.h"
#include "coins/joint_coin.h"
#include "coins/step_draws.h"
#include "support/lattice_fixture.h"

namespace duowalk {
namespace {

using testing::new_lattice;
using testing::rand_draws_used;

// Angle bounds and per-step coins whose coins have imaginary parts.
void complex_ranges(simulation& ctx) {
  const std::size_t n1 = static_cast<std::size_t>(ctx.lat.Nodes1D);
  ctx.coins.range1.assign(n1, angle_bounds{0.3, 0.9, 0.2, 1.0, 0.1, 0.5});
  ctx.coins.range2.assign(n1, angle_bounds{0.4, 0.8, -1.0, -0.2, 0.6, 1.2});
  ctx.coins.range1_fixed.assign(1, angle_bounds{0.1, 0.7, 0.3, 0.9, 0.2, 0.4});
  ctx.coins.range2_fixed.assign(1, angle_bounds{0.5, 1.1, 0.1, 0.6, 0.7, 1.3});
  random_matrix_1D_31(ctx.coins, ctx.rng, 0, ctx.coins.randomt_1);
  random_matrix_1D_32(ctx.coins, ctx.rng, 0, ctx.coins.randomt_2);
}

bool has_imaginary_part(const matrix& M) {
  for (int e = 0; e < 4; ++e)
    if (M.data()[e].im != 0.0) return true;
  return false;
}

// Every kind, on either walker: the build takes the entry's draws (and the
// step draws for it exactly when it does), a real kind builds no imaginary
// part and the others do, and its code is its kind.
TEST(CoinKinds, EachKindBuildsAsItsEntrySays) {
  // The kinds files have always had keep their codes (a kind added later
  // takes the next free one).
  const std::pair<coin_kind, int> kept[] = {{coin_kind::identity, -2}, {coin_kind::flip, -1},
                                            {coin_kind::hadamard, 0},  {coin_kind::grover, 1},
                                            {coin_kind::zero, 2},      {coin_kind::random, 3},
                                            {coin_kind::ranged, 4},    {coin_kind::per_step, 5}};
  for (const auto& [kind, code] : kept) {
    EXPECT_TRUE(is_coin_kind(code)) << code;
    EXPECT_EQ(coin_kind_of_code(code).kind, kind) << code;
  }
  for (const coin_kind_entry& e : coin_kinds()) {
    const int code = code_of(e.kind);
    EXPECT_EQ(kind_of_code(code), e.kind) << e.name;
    for (int walker : {0, 1}) {
      auto ctx = new_lattice(2);
      ctx->desc.different_line = line_mode::separate;
      complex_ranges(*ctx);
      const int k = 3;
      for (auto& codes : ctx->coins.pos_coin) codes = {0, 0};
      ctx->coins.pos_coin[k][walker] = code;
      copy_position_coin(ctx->coins);
      const std::string at = std::string(e.name) + ", walker " + std::to_string(walker + 1);
      const int used = rand_draws_used(ctx->rng, 4, [&] {
        if (walker == 0)
          choose_coin_walker_1(ctx->coins, ctx->rng, k);
        else
          choose_coin_walker_2(ctx->coins, ctx->rng, k);
      });
      EXPECT_EQ(used, e.draws) << at;
      EXPECT_EQ(coins_drawn_per_step(ctx->desc, ctx->coins), e.draws > 0) << at;
      const matrix& M = walker == 0 ? ctx->coins.A_C : ctx->coins.B_C;
      EXPECT_EQ(has_imaginary_part(M), !e.real) << at;
    }
  }
}

// Codes that are no kind's are the zero coin, whatever their size: those
// just below and above the table's, and far ones.
TEST(CoinKinds, CodesOfNoKindAreTheZeroCoin) {
  const int lowest = code_of(coin_kinds().front().kind),
            highest = code_of(coin_kinds().back().kind);
  for (int code : {lowest - 1, highest + 1, highest + 2, 100, -100, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(is_coin_kind(code)) << code;
    EXPECT_EQ(kind_of_code(code), coin_kind::zero) << code;
    auto ctx = new_lattice(1);
    ctx->coins.pos_coin_altered[1] = {code, code};
    at(ctx->coins.A_C, 0, 0) = complex{5.0, 5.0};
    const auto build = [&] { choose_coin_walker_1(ctx->coins, ctx->rng, 1); };
    EXPECT_EQ(rand_draws_used(ctx->rng, 2, build), 0) << code;
    for (int e = 0; e < 4; ++e) {
      EXPECT_EQ(ctx->coins.A_C.data()[e].re, 0.0) << code;
      EXPECT_EQ(ctx->coins.A_C.data()[e].im, 0.0) << code;
    }
  }
}

// The table of codes in README.md ("| code | coin kind |", a row per kind, the
// minus sign typeset) names every kind of the table, in code order.
TEST(CoinKinds, TheReadmeListsEveryKind) {
  std::ifstream in(DUOWALK_SOURCE_DIR "/README.md");
  ASSERT_TRUE(in) << "README.md";
  std::vector<std::pair<int, std::string>> rows;
  bool in_table = false;
  for (std::string l; std::getline(in, l);) {
    if (l == "| code | coin kind |") in_table = true;
    if (!in_table || l.rfind("|-", 0) == 0) continue;
    if (l.rfind("| ", 0) != 0) break;
    const std::size_t bar = l.find(" | ", 2);
    std::string code = l.substr(2, bar - 2);
    if (code.rfind("\u2212", 0) == 0) code = std::string("-").append(code, 3);
    if (code != "code" && code.find_first_not_of("-0123456789") == std::string::npos)
      rows.emplace_back(std::stoi(code), l.substr(bar + 3, l.size() - bar - 5));
  }
  ASSERT_EQ(rows.size(), coin_kinds().size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].first, code_of(coin_kinds()[k].kind)) << k;
    EXPECT_EQ(rows[k].second.rfind(coin_kinds()[k].name, 0), 0u)
        << "README row " << rows[k].first << ": " << rows[k].second;
  }
}

// The real kernel is taken exactly when every coin of the step is real: the
// kinds known to be real are not looked at, the coins of the others are.
TEST(CoinKinds, CoinsAreRealExactlyWhenNoCoinHasAnImaginaryPart) {
  struct real_case {
    const char* name;
    int different_line;
    std::vector<std::array<int, 2>> codes;  // positions -2 .. 2
    bool real_ranges;                       // every angle bound 0: ranged coins are real
    bool real;
  };
  const real_case cases[] = {
      {"real kinds and unknown codes",
       1,
       {{-2, -1}, {0, 1}, {2, 9}, {1, 0}, {-1, -2}},
       false,
       true},
      {"one random coin", 1, {{0, 0}, {0, 0}, {0, 3}, {0, 0}, {0, 0}}, false, false},
      {"one per-step coin", 1, {{0, 0}, {5, 0}, {0, 0}, {0, 0}, {0, 0}}, false, false},
      {"ranged coins of zero angles", 1, {{4, 4}, {0, 4}, {4, 1}, {0, 0}, {-1, -1}}, true, true},
      {"ranged coins of other angles", 1, {{4, 4}, {0, 4}, {4, 1}, {0, 0}, {-1, -1}}, false, false},
      {"walker 2's codes unused on one line",
       0,
       {{0, 3}, {1, 4}, {0, 5}, {1, 3}, {0, 0}},
       false,
       true},
      {"walker 1's codes for both on one line",
       0,
       {{0, 0}, {0, 0}, {0, 0}, {3, 0}, {0, 0}},
       false,
       false},
  };
  for (const real_case& c : cases) {
    auto ctx = new_lattice(2);
    ctx->desc.different_line = static_cast<line_mode>(c.different_line);
    complex_ranges(*ctx);
    if (c.real_ranges) {
      ctx->coins.range1.assign(5, angle_bounds{});
      ctx->coins.range2.assign(5, angle_bounds{});
    }
    for (int k = 0; k < 5; ++k) ctx->coins.pos_coin[k] = c.codes[k];
    prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
    bool any_imaginary = false;
    for (int k = 0; k < 5; ++k)
      any_imaginary = any_imaginary || has_imaginary_part(ctx->coins.coins_w1[k]) ||
                      has_imaginary_part(ctx->coins.coins_w2[k]);
    EXPECT_EQ(any_imaginary, !c.real) << c.name;
    EXPECT_EQ(coins_are_real(ctx->coins), c.real) << c.name;
  }
}

}  // namespace
}  // namespace duowalk
