// Layout conversions by the codec's standard rules: grey is copied into red, green and blue,
// a 16-bit sample v becomes (v + 128) / 257, a layout without alpha reads as alpha 255, and
// dropping alpha keeps the colour as it is. Colour becomes grey by Rec. 709 luma.
// The colour profile is kept unless the conversion crosses between grey and colour.
//
// Threads: any; the functions share no state. Whole-image conversions split rows over cores.
#pragma once

#include <cstdint>

#include "imaging/image.hpp"

namespace quorv {

Image to_rgb8(const Image& src);
Image to_rgba8(const Image& src);
Image to_gray8(const Image& src);

// The same, handing back an image that is already in the wanted form without copying it.
Image to_rgb8(Image&& src);
Image to_rgba8(Image&& src);
Image to_gray8(Image&& src);

// Row y of src converted into dst (width * 4, * 3 or * 1 bytes), for loops that work on
// 8-bit RGBA rows without converting the whole image first.
void row_to_rgba8(const Image& src, uint32_t y, uint8_t* dst);
void row_to_rgb8(const Image& src, uint32_t y, uint8_t* dst);
void row_to_gray8(const Image& src, uint32_t y, uint8_t* dst);

}  // namespace quorv
