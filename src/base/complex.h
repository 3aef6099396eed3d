// Complex amplitudes as two doubles, handled by value.
#pragma once

namespace duowalk {

struct complex {
  double re = 0.0;
  double im = 0.0;
};

inline complex c_sum(complex a, complex b) { return {a.re + b.re, a.im + b.im}; }
inline complex c_mult(complex a, complex b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
inline complex c_conj(complex a) { return {a.re, -a.im}; }
inline double c_abs_sq(complex a) { return a.re * a.re + a.im * a.im; }

// Quotient a / b; b = 0 is not tested.
complex c_div(complex a, complex b);

// Phase angle in (-pi, pi]; the origin gives 0 and a negative-zero imaginary
// part on the negative real axis gives +pi.
double c_angle(complex a);

inline constexpr double pi = 3.141592653589793;
inline constexpr double half_pi = 1.5707963267948966;

}  // namespace duowalk
