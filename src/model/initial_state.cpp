#include "model/initial_state.h"

#include <cmath>

namespace duowalk {

point_weights weigh(const std::vector<point>& points) {
  point_weights w;
  for (const point& p : points) w.weight += p.re * p.re;
  for (const point& p : points) w.weight += p.im * p.im;
  double sum = w.weight;
  if (sum < 0x1p-900) {
    // Every |v| is below 2^-450 here: scaled by 2^600 (exactly) the squares are
    // normal and far from overflow.
    w.scale = 0x1p600;
    sum = 0.0;
    for (const point& p : points) sum += (p.re * w.scale) * (p.re * w.scale);
    for (const point& p : points) sum += (p.im * w.scale) * (p.im * w.scale);
  }
  w.scaled_norm = std::sqrt(sum);
  return w;
}

}  // namespace duowalk
