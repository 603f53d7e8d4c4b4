// Transparent huge pages for large buffers. On a fresh buffer of tens of megabytes the kernel
// otherwise takes a fault (and zeroes a page) per 4 KiB on first touch, which costs more than
// most of the loops that fill it.
//
// Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorv {

// Asks the kernel to back the 2 MiB-aligned part of [p, p + bytes) with transparent huge
// pages, for a large buffer that is about to be written for the first time. Advice only.
inline void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace quorv
