#include "models/ort_allocator.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "models/immortal.hpp"
#include "util/huge_pages.hpp"

namespace quorv {
namespace {

constexpr size_t kLargeBytes = size_t{4} << 20;
// The runtime's tensors need 64-byte alignment.
constexpr size_t kAlignment = 64;

struct MappedAllocator : OrtAllocator {
  MappedAllocator() : OrtAllocator{} {
    version = ORT_API_VERSION;
    OrtAllocator::Alloc = [](OrtAllocator* self, size_t size) {
      return static_cast<MappedAllocator*>(self)->allocate(size);
    };
    OrtAllocator::Free = [](OrtAllocator* self, void* p) {
      static_cast<MappedAllocator*>(self)->release(p);
    };
    OrtAllocator::Info = [](const OrtAllocator* self) -> const OrtMemoryInfo* {
      return static_cast<const MappedAllocator*>(self)->info;
    };
    OrtAllocator::Reserve = OrtAllocator::Alloc;
  }

  void* allocate(size_t size) {
    if (size < kLargeBytes) {
      void* p = nullptr;
      const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
      return ::posix_memalign(&p, kAlignment, rounded == 0 ? kAlignment : rounded) == 0 ? p
                                                                                        : nullptr;
    }
    const size_t len = rounded_len(size);
    std::lock_guard lock(mu);
    // A block freed earlier in this run, if one of about the same length is waiting: the
    // runtime frees and takes tensors of the same sizes over and over within a run.
    const auto spare = idle.lower_bound(len);
    if (spare != idle.end() && spare->first <= len + len / 4) {
      void* p = spare->second;
      try {
        mapped.emplace(p, spare->first);
      } catch (...) {
        return nullptr;
      }
      idle.erase(spare);
      return p;
    }
    void* p = map_large(len);
    if (p == nullptr) return nullptr;
    try {
      mapped.emplace(p, len);
    } catch (...) {
      unmap_large(p, len);
      return nullptr;
    }
    return p;
  }

  static size_t rounded_len(size_t size) {
    return (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  }

  void release(void* p) {
    if (p == nullptr) return;
    {
      std::lock_guard lock(mu);
      const auto found = mapped.find(p);
      if (found != mapped.end()) {
        const size_t len = found->second;
        mapped.erase(found);
        try {
          idle.emplace(len, p);  // kept for the rest of the run
        } catch (...) {
          unmap_large(p, len);
        }
        return;
      }
    }
    std::free(p);
  }

  void return_idle() {
    std::multimap<size_t, void*> blocks;
    {
      std::lock_guard lock(mu);
      blocks.swap(idle);
    }
    for (const auto& [len, p] : blocks)
      unmap_large(p, len);
  }

  const OrtMemoryInfo* info =
      Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault).release();
  std::mutex mu;
  std::unordered_map<void*, size_t> mapped;  // in use: start -> mapped length
  std::multimap<size_t, void*> idle;         // freed during the current run: length -> start
};

MappedAllocator& mapped_allocator() {
  static models::Immortal<MappedAllocator> allocator;
  return *allocator;
}

}  // namespace

OrtAllocator* session_allocator() {
  return &mapped_allocator();
}

void return_session_memory() {
  mapped_allocator().return_idle();
}

}  // namespace quorv
