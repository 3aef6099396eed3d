/*
 * Maps a coin kind's code to the entry that builds its coin, through one constant table indexed by
 * the code's distance from the lowest. Compile-time checks tie the table's order and ends to the
 * enumerators, so the lookup needs only a range test.
 */
#include "coins/coin_kinds.h"

#include <iterator>

#include "coins/coin_catalogue.h"

namespace duowalk {

namespace {

// Entries by code, from the lowest (identity, -2) up; code_of(kind) + 2 is
// the index of each.
constexpr coin_kind_entry table[] = {
    {coin_kind::identity, "identity",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { identity(M); }, 0, true},
    {coin_kind::flip, "flip",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { reflect_coin_1D(M); }, 0, true},
    {coin_kind::hadamard, "Hadamard",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { Hadamard1D(M); }, 0, true},
    {coin_kind::grover, "Grover",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { Grover1D(M); }, 0, true},
    {coin_kind::zero, "zero", [](const coin_tables&, random_stream&, int, int, matrix&) {}, 0,
     true},
    {coin_kind::random, "random",
     [](const coin_tables&, random_stream& rng, int, int, matrix& M) { random_matrix_1D(rng, M); },
     3, false},
    {coin_kind::ranged, "position-range random",
     [](const coin_tables& coins, random_stream& rng, int k, int walker, matrix& M) {
       // Either branch takes three draws, as the entry's count says; step_draws.cpp relies on that
       // count to tell which coins change every step.
       if (walker == 0)
         random_matrix_1D_21(coins, rng, k, M);
       else
         random_matrix_1D_22(coins, rng, k, M);
     },
     3, false},
    {coin_kind::per_step, "per-step",
     [](const coin_tables& coins, random_stream&, int, int walker, matrix& M) {
       // The coin was drawn before the build, so this copy takes no draws, and randomt_1 or
       // randomt_2 must already be filled.
       copy_matrix(M, walker == 0 ? coins.randomt_1 : coins.randomt_2);
     },
     0, false},
};

constexpr int lowest_code = code_of(table[0].kind);

// An entry out of order or left out in the middle would make the lookup return another kind's
// builder, so it stops compilation instead.
constexpr bool indexed_by_code() {
  for (int e = 0; e < static_cast<int>(std::size(table)); ++e)
    if (code_of(table[e].kind) != lowest_code + e) return false;
  return true;
}
static_assert(indexed_by_code());
// is_coin_kind must accept exactly up to both ends of the table and reject the code just beyond
// each.
static_assert(is_coin_kind(lowest_code) && !is_coin_kind(lowest_code - 1) &&
              is_coin_kind(code_of(table[std::size(table) - 1].kind)) &&
              !is_coin_kind(code_of(table[std::size(table) - 1].kind) + 1));

}  // namespace

std::span<const coin_kind_entry> coin_kinds() { return table; }

const coin_kind_entry& coin_kind_of_code(int code) {
  // Compared before subtracting, so that no code overflows.
  if (code < lowest_code || code > code_of(table[std::size(table) - 1].kind))
    return table[code_of(coin_kind::zero) - lowest_code];
  return table[code - lowest_code];
}

// An unknown code therefore comes back as coin_kind::zero, not as an error.
coin_kind kind_of_code(int code) { return coin_kind_of_code(code).kind; }

}  // namespace duowalk
