// Row loops of the compositing operations that run over every pixel of a 12-megapixel
// picture; vector code where the machine has it, giving exactly the bytes of the plain
// single-precision arithmetic in compositing_math.hpp.
//
// Threads: any; the functions only touch the memory they are given.
#pragma once

#include <cstdint>
#include <span>

namespace quorv {

// Sets the alpha byte of each of the `width` RGBA pixels to unit_to_byte(v), v being the mask
// value (or 1 - it when inverting); pixels past the end of `mask` take the value 0.
void put_alpha_row(std::span<const float> mask, bool invert, uint8_t* rgba, uint32_t width);

}  // namespace quorv
