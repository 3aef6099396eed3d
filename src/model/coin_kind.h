// The coin kinds a position can have, by the code a parameter file gives
// them. The tables of codes (the description, coin_tables) keep the file's
// int, whatever it is; the table of coins/coin_kinds.cpp says what each kind
// builds, and any code that is not a kind acts as the zero coin. A new kind
// is an enumerator of coin_kind (duowalk/walk.h), with the next free code,
// and an entry in that table.
#pragma once

#include "model/walk.h"

namespace duowalk {

// Whether a code names a kind, one of the coin kinds' table (defined with
// it, coins/coin_kinds.cpp); any other code acts as the zero coin.
bool is_coin_kind(int code);

}  // namespace duowalk
