#include "model/initial_state.h"

#include <cmath>

namespace duowalk {

namespace {

// The weights of values whose real and imaginary parts re(v), im(v) give.
template <class Values, class Re, class Im>
point_weights weigh_values(const Values& values, Re re, Im im) {
  point_weights w;
  for (const auto& p : values) w.weight += re(p) * re(p);
  for (const auto& p : values) w.weight += im(p) * im(p);
  double sum = w.weight;
  if (sum < 0x1p-900) {
    // Every |v| is below 2^-450 here: scaled by 2^600 (exactly) the squares are
    // normal and far from overflow.
    w.scale = 0x1p600;
    sum = 0.0;
    for (const auto& p : values) sum += (re(p) * w.scale) * (re(p) * w.scale);
    for (const auto& p : values) sum += (im(p) * w.scale) * (im(p) * w.scale);
  }
  w.scaled_norm = std::sqrt(sum);
  return w;
}

}  // namespace

point_weights weigh(const std::vector<point>& points) {
  return weigh_values(
      points, [](const point& p) { return p.re; }, [](const point& p) { return p.im; });
}

point_weights weigh(const std::vector<std::complex<double>>& amplitudes) {
  return weigh_values(
      amplitudes, [](std::complex<double> v) { return v.real(); },
      [](std::complex<double> v) { return v.imag(); });
}

}  // namespace duowalk
