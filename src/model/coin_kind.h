// The coin kinds a position can have, by the code a parameter file gives
// them. The tables of codes (the description, coin_tables) keep the file's
// int, whatever it is; the table of coins/coin_kinds.cpp says what each kind
// builds, and any code that is not a kind acts as the zero coin. A new kind
// is an enumerator here, with the next free code, and an entry in that table.
#pragma once

namespace duowalk {

enum class coin_kind : int {
  identity = -2,
  flip = -1,      // the reflecting coin of a wall
  hadamard = 0,
  grover = 1,
  zero = 2,
  random = 3,     // three angles drawn uniform in [0, pi/2] at every build
  ranged = 4,     // three angles drawn within the position's bounds at every build
  per_step = 5,   // the walker's per-step coin, drawn once a step for all its positions
};

constexpr int code_of(coin_kind k) { return static_cast<int>(k); }

// Whether a code names a kind, one of the coin kinds' table (defined with
// it, coins/coin_kinds.cpp); any other code acts as the zero coin.
bool is_coin_kind(int code);

}  // namespace duowalk
