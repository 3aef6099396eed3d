// How the program's memory is handed out by the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace duowalk {

// Every instant makes and frees work matrices of up to (2N+1)^2 amplitudes.
// By default the C library maps blocks that large afresh and unmaps them on
// free, so every instant faults its pages in again, and on a process with
// many threads each fault also interrupts every core to flush its address
// cache. Keeping freed memory in the process lets every instant reuse pages
// already mapped; the peak memory stays that of the largest instant.
void keep_freed_memory();

// Storage whose new elements are zeros that were never written: it comes from
// calloc, so the system maps a page of it only when it is first written (and
// one shared page of zeros where it is only read). A walk from a few sites,
// which spreads one site per step, touches only the part of the lattice it
// has reached, and a table or per-node array costs no pass to clear it.
template <class T>
struct zeroed_allocator {
  using value_type = T;
  zeroed_allocator() = default;
  template <class U>
  zeroed_allocator(const zeroed_allocator<U>&) noexcept {}
  // The elements start on a cache line of their own (calloc gives 16 bytes),
  // so a node's four amplitudes fill one line and never straddle two pages:
  // reading a node at the edge of the light cone then never maps the page
  // beyond it as shared zeros, which the step's first write there would have
  // to replace while interrupting every other thread's core.
  static constexpr std::size_t line = 64;
  T* allocate(std::size_t n) {
    if (n > (static_cast<std::size_t>(-1) - 2 * line) / sizeof(T))
      throw std::bad_array_new_length();
    char* const raw = static_cast<char*>(std::calloc(n * sizeof(T) + 2 * line, 1));
    if (raw == nullptr) throw std::bad_alloc();
    const std::size_t skip = line - reinterpret_cast<std::uintptr_t>(raw) % line;
    char* const data = raw + (skip < sizeof raw ? skip + line : skip);
    std::memcpy(data - sizeof raw, &raw, sizeof raw);  // for deallocate
    return reinterpret_cast<T*>(data);
  }
  void deallocate(T* p, std::size_t) noexcept {
    char* raw;
    std::memcpy(&raw, reinterpret_cast<char*>(p) - sizeof raw, sizeof raw);
    std::free(raw);
  }
  // A value-initialised element is all zero bits, which calloc gave already.
  // That holds for fresh storage only: such a vector is sized once, when it
  // is made, and never resized.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const zeroed_allocator&, const zeroed_allocator&) { return true; }
};

template <class T>
using zeroed_vector = std::vector<T, zeroed_allocator<T>>;

}  // namespace duowalk
