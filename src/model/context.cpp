/*
 * Destroying a context frees its matrices' blocks through one shared lambda.
 */
#include "model/context.h"

#include <cstdlib>

namespace duowalk {

context::~context() {
  auto release = [](matrix& m) {
    std::free(m.data);  // blocks of new_matrix
    m.data = nullptr;
  };
  for (matrix& m : coins_w1) release(m);
  for (matrix& m : coins_w2) release(m);
  // The list is kept by hand: a new matrix member is released here only once added.
  for (matrix* m : {&A_C, &B_C, &random_coin, &randomt_1, &randomt_2, &rho_c, &X_p, &Y_p, &Y_pos,
                    &Y_lambda})
    release(*m);
}

}  // namespace duowalk
