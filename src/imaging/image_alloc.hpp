// Allocation of result images for the resampling and compositing operations. The size
// product is checked first: a wrapped width x height x channels would allocate a small
// buffer that the per-pixel loops then overrun.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <limits>
#include <new>

#include "imaging/image.hpp"

namespace quorv {

// A zero-filled image of the given shape; throws std::bad_alloc when the sample count does
// not fit in memory's address range.
inline Image allocate_image(uint32_t w, uint32_t h, Layout layout, uint8_t depth) {
  const uint64_t limit = std::numeric_limits<size_t>::max() / 8 / channel_count(layout);
  if (w != 0 && uint64_t{h} > limit / w) throw std::bad_alloc();
  return Image::blank(w, h, layout, depth == 16 ? 16 : 8);
}

}  // namespace quorv
