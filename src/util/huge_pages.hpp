// Memory for large buffers, straight from the kernel. On a fresh buffer of tens of megabytes
// the kernel otherwise takes a fault (and zeroes a page) per 4 KiB on first touch, which costs
// more than most of the loops that fill it; and a block that the C library's heap served stays
// with the process after it is freed. Large blocks are therefore mapped on their own, aligned
// to 2 MiB and offered for transparent huge pages, and unmapped when freed.
//
// Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace quorv {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks the kernel to back the 2 MiB-aligned part of [p, p + bytes) with transparent huge
// pages, for a large buffer that is about to be written for the first time. Advice only.
inline void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = kHugePageBytes;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// A block of at least `bytes` (rounded up to whole 2 MiB), 2 MiB-aligned, offered for huge
// pages; nullptr when it cannot be had. Free it with unmap_large with the same `bytes`.
inline void* map_large(size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
  const size_t len = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
#if defined(__linux__)
  // Map one huge page more than asked and cut the unaligned head and tail off.
  void* raw = ::mmap(nullptr, len + kHugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
  const size_t head = aligned - start;
  if (head != 0) ::munmap(raw, head);
  if (kHugePageBytes - head != 0) {
    ::munmap(reinterpret_cast<void*>(aligned + len), kHugePageBytes - head);
  }
  advise_huge_pages(reinterpret_cast<void*>(aligned), len);
  return reinterpret_cast<void*>(aligned);
#else
  return std::aligned_alloc(kHugePageBytes, len);
#endif
}

inline void unmap_large(void* p, size_t bytes) noexcept {
  if (p == nullptr) return;
#if defined(__linux__)
  const size_t len = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  ::munmap(p, len);
#else
  (void)bytes;
  std::free(p);
#endif
}

// Hands the free memory of the C library's heaps (every thread's arena) back to the system.
// The first call also fixes the threshold above which the library maps blocks on their own:
// left to itself it raises the threshold to the largest block freed so far (up to 32 MiB), so
// that the image-sized buffers of one run would afterwards stay in the heaps for good.
void return_free_memory();

// Caps the C library's heaps at a few, shared by all threads. Left to itself the library gives
// up to eight heaps per core, one to each thread that finds the others busy, and a run's
// image-sized blocks end up spread over whichever heaps its threads happened to take: a
// long-lived process then keeps a few megabytes more in some heap after almost every run.
// Call before any other thread starts.
void limit_heaps();

}  // namespace quorv
