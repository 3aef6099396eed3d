// Which vector widths beyond 128 bits this build's kernels may use, picked
// at run time by base/vector_width.h.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// Processors of this family may have 256-bit vectors; the kernels that use
// them are compiled for them alone and picked at run time.
#define DUOWALK_WIDE_VECTORS 1
#if !defined(__clang__)
// And 512-bit ones, in GCC's builds: the kernels that use them are written
// with helpers of their own target, always inlined, which clang takes for
// calls across vector widths; its builds (the fuzzing harness) keep to the
// others.
#define DUOWALK_VECTORS_512 1
// The target of the functions that hold 512-bit packets.
#define DUOWALK_TARGET_512 __attribute__((target("avx512f,avx512vl,avx512dq")))
#endif
#endif
