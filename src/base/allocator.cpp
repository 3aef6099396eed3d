#include "base/allocator.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace duowalk {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Blocks up to 256 MiB come from the heap, and the heap is not trimmed
  // below 1 GiB of free space: the states of a large lattice are still
  // mapped on their own and returned when freed.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace duowalk
