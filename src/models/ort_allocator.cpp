#include "models/ort_allocator.hpp"

#include <cstdlib>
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
    void* p = map_large(size);
    if (p == nullptr) return nullptr;
    try {
      std::lock_guard lock(mu);
      mapped.emplace(p, size);
    } catch (...) {
      unmap_large(p, size);
      return nullptr;
    }
    return p;
  }

  void release(void* p) {
    if (p == nullptr) return;
    size_t size = 0;
    {
      std::lock_guard lock(mu);
      const auto found = mapped.find(p);
      if (found != mapped.end()) {
        size = found->second;
        mapped.erase(found);
      }
    }
    if (size != 0) {
      unmap_large(p, size);
    } else {
      std::free(p);
    }
  }

  const OrtMemoryInfo* info =
      Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault).release();
  std::mutex mu;
  std::unordered_map<void*, size_t> mapped;
};

}  // namespace

OrtAllocator* session_allocator() {
  static models::Immortal<MappedAllocator> allocator;
  return allocator.get();
}

}  // namespace quorv
