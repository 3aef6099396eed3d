/*
 * Division and phase angle of complex numbers, worked out from their real and imaginary parts.
 */
#include "base/complex.h"

#include <cmath>

namespace duowalk {

complex c_div(complex a, complex b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

double c_angle(complex a) {
  double angle = 0.0;
  if (a.re > 0) angle = std::atan(a.im / a.re);
  // atan covers only the right half plane, so the left is shifted by pi: (-1, 1) gives -pi/4 + pi
  // = 3pi/4.
  if (a.re < 0 && a.im >= 0) angle = std::atan(a.im / a.re) + pi;
  if (a.re < 0 && a.im < 0) angle = std::atan(a.im / a.re) - pi;
  if (a.re == 0 && a.im > 0) angle = half_pi;
  if (a.re == 0 && a.im < 0) angle = -half_pi;
  return angle;
}

}  // namespace duowalk
