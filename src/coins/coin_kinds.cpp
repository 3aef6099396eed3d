/*
 * Keeps one constant table of the coin kinds and answers lookups by code from it. A code becomes
 * an index by subtracting the lowest code, which a compile-time check on the table makes valid.
 * Callers take an entry and call its build function, which forwards to the coin routines, copies a
 * ready matrix or, for the zero coin, leaves the zeroed M alone.
 */
#include "coins/coin_kinds.h"

#include <iterator>

#include "coins/coin_catalogue.h"

namespace duowalk {

namespace {

// Entries by code, from the lowest (identity, -2) up without a gap; code_of(kind)
// - lowest_code is the index of each.
constexpr coin_kind_entry table[] = {
    {coin_kind::identity, "identity", "identity", "the identity [[1, 0], [0, 1]]",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { identity(M); }, 0, true},
    {coin_kind::flip, "flip", "flip", "the flip [[0, 1], [1, 0]] (a reflecting end's coin)",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { reflect_coin_1D(M); }, 0, true},
    {coin_kind::hadamard, "Hadamard", "Hadamard", "the Hadamard coin [[1, 1], [1, -1]]/sqrt 2",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { Hadamard1D(M); }, 0, true},
    {coin_kind::grover, "Grover", "Grover", "the Grover coin, for a two-level coin the flip",
     [](const coin_tables&, random_stream&, int, int, matrix& M) { Grover1D(M); }, 0, true},
    {coin_kind::zero, "zero", "none", "the zero coin (the amplitude is lost)",
     [](const coin_tables&, random_stream&, int, int, matrix&) {}, 0, true},
    {coin_kind::random, "random", "random",
     "a three-angle coin drawn per position and step in [0, pi/2]",
     [](const coin_tables&, random_stream& rng, int, int, matrix& M) { random_matrix_1D(rng, M); },
     3, false},
    {coin_kind::ranged, "position-range random", "range",
     "a three-angle coin drawn per step within the position's bounds",
     [](const coin_tables& coins, random_stream& rng, int k, int walker, matrix& M) {
       if (walker == 0)
         random_matrix_1D_21(coins, rng, k, M);
       else
         random_matrix_1D_22(coins, rng, k, M);
     },
     3, false},
    {coin_kind::per_step, "per-step", "per_step",
     "the walker's per-step coin, one draw a step for all positions",
     [](const coin_tables& coins, random_stream&, int, int walker, matrix& M) {
       // Takes no draw: the walker's matrix in coins must hold this step's coin before the build
       // is called.
       copy_matrix(M, walker == 0 ? coins.randomt_1 : coins.randomt_2);
     },
     0, false},
};

constexpr int lowest_code = code_of(table[0].kind);
constexpr int highest_code = code_of(table[std::size(table) - 1].kind);

// A gap, a duplicate or a swapped pair of entries stops the build here, since the lookup would
// otherwise return another kind's entry.
constexpr bool indexed_by_code() {
  for (int e = 0; e < static_cast<int>(std::size(table)); ++e)
    if (code_of(table[e].kind) != lowest_code + e) return false;
  return true;
}
static_assert(indexed_by_code());

}  // namespace

std::span<const coin_kind_entry> coin_kinds() { return table; }

// Compared, not subtracted, so that no code overflows.
bool is_coin_kind(int code) { return code >= lowest_code && code <= highest_code; }

// The range test comes before the subtraction, so the index stays inside the table. Code -1 gives
// index 1, the flip; code 9 is no kind, so zero's code 2 stands in and gives index 4.
const coin_kind_entry& coin_kind_of_code(int code) {
  return table[(is_coin_kind(code) ? code : code_of(coin_kind::zero)) - lowest_code];
}

coin_kind kind_of_code(int code) { return coin_kind_of_code(code).kind; }

std::string coin_codes_note() {
  std::string note;
  for (const coin_kind_entry& e : table) {
    // The note is empty only before the first entry, so the joining underscore falls between
    // entries and never in front.
    if (!note.empty()) note += '_';
    note.append(std::to_string(code_of(e.kind))).append("_").append(e.word);
  }
  return note;
}

}  // namespace duowalk
