// The text printf("%lf") gives a probability, made without printf: the
// node files hold one such number per node, and printf's general decimal
// conversion is most of the cost of writing them.
#pragma once

#include <cmath>
#include <cstdint>

namespace duowalk {

// Writes the "%lf" text of v (six decimals, rounded half to even on the
// exact binary value, as the C library does in the default rounding mode)
// at out, without a terminating zero, and returns its length; returns 0,
// writing nothing, when v is not in [0, 1e9) or is -0.0 or NaN, which the
// caller leaves to printf. out needs room for 16 characters.
inline int fixed_six_text(double v, char* out) {
  if (!(v >= 0.0 && v < 1e9) || std::signbit(v)) return 0;
  std::uint64_t units = 0;  // round(v * 10^6)
  if (v >= 1e-7) {          // below that v * 10^6 < 0.1 rounds to 0
    // p + e is v * 10^6 exactly (the product's rounding error is exact in
    // a double, and nothing underflows at this size); q is the nearest
    // integer to p, ties to even, and d = p - q exact, |d| <= 1/2.
    const double p = v * 1e6;
    const double e = std::fma(v, 1e6, -p);
    const double q = std::nearbyint(p);
    const double d = p - q;
    units = static_cast<std::uint64_t>(q);
    // Only where p lies halfway does the exact value's side decide: e
    // moves it off the tie (|e| is at most half a unit in p's last place,
    // so no other d is moved past a half). An exact tie keeps q, the even.
    if (d == 0.5 && e > 0.0) ++units;
    if (d == -0.5 && e < 0.0) --units;
  }
  std::uint64_t whole = units / 1000000;
  std::uint32_t frac = static_cast<std::uint32_t>(units % 1000000);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  int len = 0;
  while (n > 0) out[len++] = digits[--n];
  out[len++] = '.';
  for (int k = 5; k >= 0; --k) {
    out[len + k] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  return len + 6;
}

}  // namespace duowalk
