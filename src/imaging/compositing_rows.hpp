// Row loops of the compositing operations that run over every pixel of a 12-megapixel
// picture; vector code where the machine has it, giving exactly the bytes of the plain
// single-precision arithmetic in compositing_math.hpp.
//
// Threads: any; the functions only touch the memory they are given.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/compositing.hpp"

namespace quorv {

// Sets the alpha byte of each of the `width` RGBA pixels to unit_to_byte(v), v being the mask
// value (or 1 - it when inverting); pixels past the end of `mask` take the value 0.
void put_alpha_row(std::span<const float> mask, bool invert, uint8_t* rgba, uint32_t width);

// Writes the `width` RGBA pixels as RGB blended over their background by blend_channel;
// bg[x / 16] is the background of pixel x (one colour, or a checkerboard row).
void blend_row(const uint8_t* rgba, uint32_t width, std::span<const Rgb8> bg, uint8_t* rgb);

inline constexpr uint32_t kBackgroundRun = 16;

}  // namespace quorv
