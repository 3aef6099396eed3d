/*
 * Releases the matrices of a coin_tables through erase_matrix, per-position coins first, then the
 * single ones.
 */
#include "coins/coin_tables.h"

#include <initializer_list>

namespace duowalk {

coin_tables::~coin_tables() {
  for (matrix& m : coins_w1) erase_matrix(&m);
  for (matrix& m : coins_w2) erase_matrix(&m);
  for (matrix* m : {&A_C, &B_C, &random_coin, &randomt_1, &randomt_2}) erase_matrix(m);
}

}  // namespace duowalk
