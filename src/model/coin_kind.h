// The coin kinds a position can have, by the code a parameter file gives
// them. The tables of codes (the description, coin_tables) keep the file's
// int, whatever it is; coins/coin_kinds.h says what each kind builds, and
// any code that is not a kind acts as the zero coin.
#pragma once

#include "duowalk/walk.h"

namespace duowalk {

// Whether a code names a kind (the codes run from identity's to per_step's
// without a gap); any other code acts as the zero coin.
constexpr bool is_coin_kind(int code) {
  return code >= code_of(coin_kind::identity) && code <= code_of(coin_kind::per_step);
}

}  // namespace duowalk
