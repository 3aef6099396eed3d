// The normalisation of an initial state given point by point: every
// amplitude v becomes (v * scale) / scaled_norm, scaled_norm being the square
// root of the weight of the scaled values. The scale is 1 unless the weight
// is so small that its squares lose precision as subnormals.
#pragma once

#include <complex>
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
// The same for a whole state's amplitudes (walk::initial_state).
point_weights weigh(const std::vector<std::complex<double>>& amplitudes);

inline complex normalised_amplitude(const point& p, const point_weights& w) {
  return complex{p.re * w.scale / w.scaled_norm, p.im * w.scale / w.scaled_norm};
}

inline complex normalised_amplitude(std::complex<double> v, const point_weights& w) {
  return complex{v.real() * w.scale / w.scaled_norm, v.imag() * w.scale / w.scaled_norm};
}

}  // namespace duowalk
