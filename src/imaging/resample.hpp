// Lanczos3 resampling (radius 3, separable, single precision). Every channel is filtered on
// its own, alpha included and colour not premultiplied; each result is clamped to the
// channel's range and rounded half away from zero. Layout, bit depth and colour profile are
// kept; resizing to the image's own size returns an identical copy. Rows are split across
// threads; the result does not depend on the thread count.
//
// Threads: any; the functions share no state. max_threads 0 means every core.
#pragma once

#include <cstdint>

#include "imaging/image.hpp"

namespace quorv {

// Exactly w x h (w, h >= 1), stretching if the aspect differs. A source without pixels gives
// a zero-filled image of that size; a zero w or h gives an image without pixels.
Image resize_exact(const Image& src, uint32_t w, uint32_t h, unsigned max_threads = 0);
// The same, handing back an image that already has the size without copying it.
Image resize_exact(Image&& src, uint32_t w, uint32_t h, unsigned max_threads = 0);

// Into the box bw x bh keeping the aspect ratio: an unchanged copy when the box equals the
// image's size; otherwise ratio = min(bw / w, bh / h) in double precision (bh / h when
// bw / w is not a number), each side rounded half away from zero and at least 1.
Image resize_to_fit(const Image& src, uint32_t bw, uint32_t bh, unsigned max_threads = 0);

// The size resize_to_fit gives a w x h image in the box bw x bh.
struct FittedSize {
  uint32_t width, height;
};
FittedSize fitted_size(uint32_t w, uint32_t h, uint32_t bw, uint32_t bh);

}  // namespace quorv
