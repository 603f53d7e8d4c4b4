/*
 * Applies the heap tunings declared in the header, on Linux with glibc only; elsewhere both calls
 * do nothing.
 */
#include "util/huge_pages.hpp"

#include <mutex>

namespace quorv {
namespace {

constexpr int kHeapCount = 2;

}  // namespace

void return_free_memory() {
#if defined(__linux__) && defined(__GLIBC__)
  static std::once_flag fixed;
  // The 4 MiB threshold is set once per process; every call trims.
  std::call_once(fixed, [] { ::mallopt(M_MMAP_THRESHOLD, 4 << 20); });
  ::malloc_trim(0);
#endif
}

void limit_heaps() {
#if defined(__linux__) && defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, kHeapCount);
#endif
}

}  // namespace quorv
