// Small image builders shared by the resampling, conversion and compositing tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/image.hpp"
#include "support/layout_name.hpp"

namespace quorv::test {

// An image whose sample (x, y, channel c) is value(x, y, c).
inline Image make_image(uint32_t w, uint32_t h, Layout layout, uint8_t depth,
                        const std::function<uint32_t(uint32_t, uint32_t, unsigned)>& value) {
  Image im = Image::blank(w, h, layout, depth);
  const unsigned ch = im.channels();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (unsigned c = 0; c < ch; ++c) {
        const size_t i = (size_t{y} * w + x) * ch + c;
        if (depth == 16) {
          im.px16[i] = static_cast<uint16_t>(value(x, y, c));
        } else {
          im.px8[i] = static_cast<uint8_t>(value(x, y, c));
        }
      }
  return im;
}

inline uint32_t sample(const Image& im, uint32_t x, uint32_t y, unsigned c) {
  const size_t i = (size_t{y} * im.width + x) * im.channels() + c;
  return im.sixteen() ? im.px16[i] : im.px8[i];
}

// A deterministic, busy pattern with hard edges, so that filters overshoot and clamp.
inline uint32_t busy(uint32_t x, uint32_t y, unsigned c, uint32_t max) {
  uint32_t h = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  if ((x / 5 + y / 3) % 4 == 0) return (h & 1) ? max : 0;  // saturated blocks
  return h % (max + 1);
}

using quorv::layout_name;

inline bool same_pixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout && a.depth == b.depth &&
         a.px8 == b.px8 && a.px16 == b.px16;
}

}  // namespace quorv::test
