// Two arrays of doubles the same bit for bit (empty ones alike).
#pragma once

#include <cstring>
#include <span>

namespace duowalk::testing {

inline bool same(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace duowalk::testing
