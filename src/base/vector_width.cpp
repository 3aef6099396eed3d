/*
 * Decides whether the wide kernels may run by joining two things: what the processor supports,
 * asked once per function and kept in a static, and process-wide switches, read again at each
 * query. A switch therefore takes effect from the next query on.
 */
#include "base/vector_width.h"

#include "base/vector_isa.h"

#include <atomic>

namespace duowalk {

namespace {

std::atomic<bool> wide_allowed{true};
std::atomic<bool> allowed_512{true};

bool allowed() { return wide_allowed.load(std::memory_order_relaxed); }

}  // namespace

bool wide_vectors_in_use() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx");
  return has && allowed();
#else
  return false;
#endif
}

bool wide_reflectors_in_use() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && allowed();
#else
  return false;
#endif
}

bool vectors_512_in_use() {
#if defined(DUOWALK_VECTORS_512)
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512dq");
  // Both switches must be on: allow_512_bit_vectors(true) brings nothing back while
  // allow_wide_vectors(false) holds.
  return has && allowed() && allowed_512.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void allow_wide_vectors(bool allowed_now) {
  wide_allowed.store(allowed_now, std::memory_order_relaxed);
}

void allow_512_bit_vectors(bool allowed_now) {
  allowed_512.store(allowed_now, std::memory_order_relaxed);
}

}  // namespace duowalk
