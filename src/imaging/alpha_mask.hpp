// The matte of one image: height rows of width floats, row-major, 1 = subject. Values that
// come from inference are k / 255 (single precision) for a whole k in 0..255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image.hpp"

namespace quorv {

struct AlphaMask {
  uint32_t width = 0;   // columns
  uint32_t height = 0;  // rows
  SampleVector<float> values;

  float at(uint32_t x, uint32_t y) const { return values[size_t{y} * width + x]; }
};

}  // namespace quorv
