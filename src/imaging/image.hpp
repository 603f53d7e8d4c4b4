// The decoded picture every imaging operation works on: row-major interleaved samples in one
// of four layouts, 8 or 16 bits per channel, plus the colour profile it came with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "util/huge_pages.hpp"

namespace quorv {

enum class Layout : uint8_t { Gray, GrayAlpha, Rgb, Rgba };

constexpr unsigned channel_count(Layout l) {
  switch (l) {
    case Layout::Gray:
      return 1;
    case Layout::GrayAlpha:
      return 2;
    case Layout::Rgb:
      return 3;
    case Layout::Rgba:
      return 4;
  }
  return 0;
}

constexpr bool has_alpha(Layout l) {
  return l == Layout::GrayAlpha || l == Layout::Rgba;
}

constexpr bool is_grey(Layout l) {
  return l == Layout::Gray || l == Layout::GrayAlpha;
}

// The allocator of the sample vectors. It differs from std::allocator twice, both for the
// 12-megapixel buffers of the pipeline, where touching fresh memory costs more than the loops
// that fill it:
// - growing a vector without a value (resize(n), vector(n)) leaves the new samples unset, so a
//   result is not zeroed serially before a row-parallel loop writes it again; values given
//   explicitly (assign(n, 0), push_back, copies) are stored as usual;
// - blocks of kLargeBytes or more are mapped on their own (util/huge_pages.hpp): one fault per
//   2 MiB instead of one per 4 KiB, and back to the system as soon as they are freed.
template <class T>
struct SampleAllocator {
  using value_type = T;
  static constexpr size_t kHugePageBytes = quorv::kHugePageBytes;
  static constexpr size_t kLargeBytes = size_t{4} << 20;

  SampleAllocator() = default;
  template <class U>
  SampleAllocator(const SampleAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n >= kLargeBytes / sizeof(T)) return allocate_large(n);
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n >= kLargeBytes / sizeof(T)) {
      unmap_large(p, n * sizeof(T));
    } else {
      std::allocator<T>{}.deallocate(p, n);
    }
  }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const SampleAllocator&, const SampleAllocator&) { return true; }

 private:
  static T* allocate_large(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / 2 / sizeof(T)) throw std::bad_alloc();
    void* p = map_large(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
};

template <class T>
using SampleVector = std::vector<T, SampleAllocator<T>>;

// Samples compare with a plain vector of the same values.
template <class T>
bool operator==(const SampleVector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Exactly one of px8 / px16 holds the samples (width * height * channels of them),
// chosen by `depth`. 16-bit samples are native-endian values 0..65535.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  Layout layout = Layout::Rgba;
  uint8_t depth = 8;  // 8 or 16
  SampleVector<uint8_t> px8;
  SampleVector<uint16_t> px16;
  std::vector<uint8_t> icc;  // ICC profile of the source, empty when none

  unsigned channels() const { return channel_count(layout); }
  size_t sample_count() const { return size_t{width} * height * channels(); }
  bool sixteen() const { return depth == 16; }

  // A zero-filled image of the given shape (allocates; may throw std::bad_alloc).
  static Image blank(uint32_t w, uint32_t h, Layout l, uint8_t depth = 8) {
    Image im = for_overwrite(w, h, l, depth);
    if (im.sixteen()) {
      std::fill(im.px16.begin(), im.px16.end(), uint16_t{0});
    } else {
      std::fill(im.px8.begin(), im.px8.end(), uint8_t{0});
    }
    return im;
  }

  // An image of the given shape whose samples are unset, for a caller that writes every one
  // of them. Throws std::bad_alloc when width x height x channels samples cannot be addressed,
  // rather than wrapping to a small buffer that the per-pixel loops would overrun.
  static Image for_overwrite(uint32_t w, uint32_t h, Layout l, uint8_t depth = 8) {
    const uint64_t limit = std::numeric_limits<size_t>::max() / 8 / std::max(1u, channel_count(l));
    if (w != 0 && uint64_t{h} > limit / w) throw std::bad_alloc();
    Image im;
    im.width = w;
    im.height = h;
    im.layout = l;
    im.depth = depth;
    if (depth == 16) {
      im.px16.resize(im.sample_count());
    } else {
      im.px8.resize(im.sample_count());
    }
    return im;
  }
};

// The codec's standard reduction of a 16-bit sample to 8 bits.
constexpr uint8_t to8(uint16_t v) {
  return static_cast<uint8_t>((uint32_t{v} + 128) / 257);
}

}  // namespace quorv
