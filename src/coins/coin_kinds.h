// What each coin kind is: its code, its names, how its 2 x 2 coin is built,
// how many random draws a build takes and whether the coin is real. A new
// kind is an enumerator of model/coin_kind.h and an entry in the table of
// coin_kinds.cpp; whether a code is a kind (is_coin_kind), the template's
// note on the codes and the library's list of them (coin_codes()) follow.
#pragma once

#include <span>
#include <string>

#include "base/matrix.h"
#include "base/random_stream.h"
#include "coins/coin_tables.h"
#include "model/coin_kind.h"

namespace duowalk {

struct coin_kind_entry {
  coin_kind kind;  // its code is the enumerator's value
  const char* name;
  const char* word;  // its word in the template's note on the codes (no blanks)
  const char* coin;  // what it builds, for the library's list of the kinds
  // Writes the coin of `walker` (0 or 1) at position index k into M, which
  // is zero when called; takes `draws` numbers from rng.
  void (*build)(const coin_tables& coins, random_stream& rng, int k, int walker, matrix& M);
  int draws;
  bool real;  // every coin it builds has zero imaginary parts
};

std::span<const coin_kind_entry> coin_kinds();
// The entry of a position's code: a code that is no kind's is the zero coin.
const coin_kind_entry& coin_kind_of_code(int code);
coin_kind kind_of_code(int code);
// The template's note on the codes, "<code>_<word>" of every kind in code
// order, joined by "_": "-2_identity_-1_flip_..._5_per_step".
std::string coin_codes_note();

}  // namespace duowalk
