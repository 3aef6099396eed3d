// The natural logarithm that the fast statistics pass takes of every node's
// probability: a fixed sequence of additions, multiplications and one
// division (no fused operations), so that its form on a vector of doubles
// gives, lane by lane, the same bits as the scalar one on every processor.
// It differs from the C library's log by at most one unit in the last place.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace duowalk {

// x = 2^k m with m in [sqrt(1/2), sqrt(2)), f = m - 1; then
// log x = k ln 2 + log(1 + f), log(1 + f) = 2 atanh(s) with s = f / (2 + f),
// by the odd series of atanh in s with the coefficients of the classic
// minimax fit, and ln 2 split in a high part (exact times any k) and a low
// one. D is double or a vector of doubles, U the unsigned 64-bit integers of
// the same shape. Only for positive normal numbers: other lanes give
// meaningless values. The argument and the result go by reference, so that
// code built for wider vectors than the default can take it in.
template <class D, class U>
[[gnu::always_inline]] inline void log_of_normal(const D& x, D& result) {
  constexpr double ln2_hi = 6.93147180369123816490e-01;
  constexpr double ln2_lo = 1.90821492927058770002e-10;
  constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                   Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                   Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                   Lg7 = 1.479819860511658591e-01;
  // Adding 1.0 - sqrt(1/2) to the high word carries into the exponent just
  // where the mantissa passes sqrt(2).
  constexpr std::uint64_t shift = static_cast<std::uint64_t>(0x3ff00000 - 0x3fe6a09e) << 32;
  constexpr std::uint64_t mantissa = 0x000fffffffffffffULL;
  constexpr std::uint64_t low_end = 0x3fe6a09e00000000ULL;  // sqrt(1/2), high word
  U bits;
  std::memcpy(&bits, &x, sizeof x);
  const U h = bits + shift;
  const U m_bits = (h & mantissa) + low_end;
  // The biased exponent e as the double 2^52 + e, less 2^52 + 1023: k exactly.
  const U e_bits = (h >> 52) | 0x4330000000000000ULL;
  D m, e;
  std::memcpy(&m, &m_bits, sizeof m);
  std::memcpy(&e, &e_bits, sizeof e);
  const D dk = e - (4503599627370496.0 + 1023.0);
  const D f = m - 1.0;
  const D hfsq = 0.5 * f * f;
  const D s = f / (2.0 + f);
  const D z = s * s;
  const D w = z * z;
  const D t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const D t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const D R = t2 + t1;
  result = dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
}

inline bool is_positive_normal(double x) { return x >= DBL_MIN && x <= DBL_MAX; }

// log x; zero, subnormal, infinite, negative and NaN arguments go to the C
// library's log.
[[gnu::always_inline]] inline double probability_log(double x) {
  if (!is_positive_normal(x)) return std::log(x);
  double result;
  log_of_normal<double, std::uint64_t>(x, result);
  return result;
}

}  // namespace duowalk
