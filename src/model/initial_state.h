// The normalisation of an initial state given point by point: every
// amplitude v becomes (v * scale) / scaled_norm, scaled_norm being the square
// root of the weight of the scaled values. The scale is 1 unless the weight
// is so small that its squares lose precision as subnormals.
#pragma once

#include <vector>

#include "base/complex.h"
#include "model/description.h"

namespace duowalk {

struct point_weights {
  double weight = 0.0;  // sum of the squares, real parts first
  double scale = 1.0;
  double scaled_norm = 0.0;
};

point_weights weigh(const std::vector<point>& points);

inline complex normalised_amplitude(const point& p, const point_weights& w) {
  return complex{p.re * w.scale / w.scaled_norm, p.im * w.scale / w.scaled_norm};
}

}  // namespace duowalk
