/*
 * Erases an instant's five matrices together.
 */
#include "observables/density_matrices.h"

#include <initializer_list>

namespace duowalk {

// Copying is deleted, so no second holder erases them.
density_matrices::~density_matrices() {
  for (matrix* m : {&rho_c, &X_p, &Y_p, &Y_pos, &Y_lambda}) erase_matrix(m);
}

}  // namespace duowalk
