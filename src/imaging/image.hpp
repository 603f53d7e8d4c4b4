// The decoded picture every imaging operation works on: row-major interleaved samples in one
// of four layouts, 8 or 16 bits per channel, plus the colour profile it came with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Exactly one of px8 / px16 holds the samples (width * height * channels of them),
// chosen by `depth`. 16-bit samples are native-endian values 0..65535.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  Layout layout = Layout::Rgba;
  uint8_t depth = 8;  // 8 or 16
  std::vector<uint8_t> px8;
  std::vector<uint16_t> px16;
  std::vector<uint8_t> icc;  // ICC profile of the source, empty when none

  unsigned channels() const { return channel_count(layout); }
  size_t sample_count() const { return size_t{width} * height * channels(); }
  bool sixteen() const { return depth == 16; }

  // A zero-filled image of the given shape (allocates; may throw std::bad_alloc).
  static Image blank(uint32_t w, uint32_t h, Layout l, uint8_t depth = 8) {
    Image im;
    im.width = w;
    im.height = h;
    im.layout = l;
    im.depth = depth;
    if (depth == 16) {
      im.px16.assign(im.sample_count(), 0);
    } else {
      im.px8.assign(im.sample_count(), 0);
    }
    return im;
  }
};

// The codec's standard reduction of a 16-bit sample to 8 bits.
constexpr uint8_t to8(uint16_t v) {
  return static_cast<uint8_t>((uint32_t{v} + 128) / 257);
}

}  // namespace quorv
