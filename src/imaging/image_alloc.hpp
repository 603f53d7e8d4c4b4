// Allocation of result images for the resampling and compositing operations. Both check the
// size product first (see Image::for_overwrite) and throw std::bad_alloc when it cannot fit.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>

#include "imaging/image.hpp"

namespace quorv {

// A zero-filled image: for a canvas whose untouched pixels must read as 0.
inline Image allocate_image(uint32_t w, uint32_t h, Layout layout, uint8_t depth) {
  return Image::blank(w, h, layout, depth == 16 ? 16 : 8);
}

// An image whose samples are unset, for an operation that writes every sample of its result.
// The pages are first touched by the loop that fills them, on the threads that run it.
inline Image allocate_image_for_overwrite(uint32_t w, uint32_t h, Layout layout, uint8_t depth) {
  return Image::for_overwrite(w, h, layout, depth == 16 ? 16 : 8);
}

}  // namespace quorv
