/*
 * Converts images to 8-bit RGBA, RGB or grey, either whole or one row at a time.
 * for_each_rgba_in_row picks the 8- or 16-bit buffer, and for_each_rgba reads every layout as (r,
 * g, b, a) bytes. The row_to_* functions pack those bytes into a destination row. convert runs one
 * of them over all rows in parallel into a new image. The rvalue overloads hand back an image
 * already in the wanted form, while the const overloads copy it.
 */
#include "imaging/convert.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include "util/parallel.hpp"

namespace quorv {
namespace {

// The overload is chosen by the row's element type, so 8-bit samples pass through unchanged.
inline uint8_t sample8(uint8_t v) {
  return v;
}
inline uint8_t sample8(uint16_t v) {
  return to8(v);
}

// Rec. 709 weights in 1/10000, rounded: the profile-less assumption for our inputs is sRGB.
inline uint8_t luma(uint8_t r, uint8_t g, uint8_t b) {
  // The weights sum to 10000, so white (255, 255, 255) gives 2555000 / 10000 = 255, and pure red
  // 255 gives 547130 / 10000 = 54.
  return static_cast<uint8_t>((2126u * r + 7152u * g + 722u * b + 5000u) / 10000u);
}

// Calls px(r, g, b, a) for every pixel of row y, in order, as 8-bit values.
template <class T, class Px>
void for_each_rgba(const T* row, uint32_t width, Layout layout, Px&& px) {
  switch (layout) {
    case Layout::Gray:
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t g = sample8(row[x]);
        px(g, g, g, uint8_t{255});
      }
      break;
    case Layout::GrayAlpha:
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t g = sample8(row[2 * x]);
        px(g, g, g, sample8(row[2 * x + 1]));
      }
      break;
    case Layout::Rgb:
      for (uint32_t x = 0; x < width; ++x) {
        const T* p = row + 3 * size_t{x};
        px(sample8(p[0]), sample8(p[1]), sample8(p[2]), uint8_t{255});
      }
      break;
    case Layout::Rgba:
      for (uint32_t x = 0; x < width; ++x) {
        const T* p = row + 4 * size_t{x};
        px(sample8(p[0]), sample8(p[1]), sample8(p[2]), sample8(p[3]));
      }
      break;
  }
}

template <class Px>
void for_each_rgba_in_row(const Image& src, uint32_t y, Px&& px) {
  // The offset counts samples, not bytes, so it indexes px16 and px8 alike.
  const size_t offset = size_t{y} * src.width * src.channels();
  if (src.sixteen()) {
    for_each_rgba(src.px16.data() + offset, src.width, src.layout, px);
  } else {
    for_each_rgba(src.px8.data() + offset, src.width, src.layout, px);
  }
}

template <class RowFn>
Image convert(const Image& src, Layout layout, RowFn&& row_fn) {
  // Already 8-bit in the wanted layout: returning from a const reference makes a copy.
  if (src.depth == 8 && src.layout == layout) return src;
  // The samples are left unset because row_fn writes every byte of every row.
  Image out = Image::for_overwrite(src.width, src.height, layout, 8);
  // Rgb to Rgba keeps the profile; Rgb to Gray leaves out.icc empty.
  if (is_grey(src.layout) == is_grey(layout)) out.icc = src.icc;
  const size_t stride = size_t{src.width} * out.channels();
  // Each task writes only rows y0..y1 of out, and src is only read.
  parallel_rows(src.height, [&](size_t y0, size_t y1) {
    for (size_t y = y0; y < y1; ++y)
      row_fn(src, static_cast<uint32_t>(y), out.px8.data() + y * stride);
  });
  return out;
}

}  // namespace

void row_to_rgba8(const Image& src, uint32_t y, uint8_t* dst) {
  // The 8-bit colour layouts of every photograph go by whole pixels rather than bytes.
  if (src.depth == 8 && (src.layout == Layout::Rgba || src.layout == Layout::Rgb)) {
    const size_t w = src.width;
    const uint8_t* row = src.px8.data() + size_t{y} * w * src.channels();
    if (src.layout == Layout::Rgba) {
      // An 8-bit RGBA row is already the output bytes.
      std::memcpy(dst, row, w * 4);
      return;
    }
    // The packed word lies in memory as R, G, B, A only on little-endian machines. Other machines
    // fall through to the generic loop below.
    if constexpr (std::endian::native == std::endian::little) {
      for (size_t x = 0; x < w; ++x, row += 3) {
        const uint32_t px = row[0] | uint32_t{row[1]} << 8 | uint32_t{row[2]} << 16 | 0xff000000u;
        std::memcpy(dst + x * 4, &px, 4);
      }
      return;
    }
  }
  // The generic path covers 16-bit samples, grey layouts and big-endian RGB.
  for_each_rgba_in_row(src, y, [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
    dst += 4;
  });
}

void row_to_rgb8(const Image& src, uint32_t y, uint8_t* dst) {
  // Alpha is dropped and the colour is copied as it is, not blended.
  for_each_rgba_in_row(src, y, [&](uint8_t r, uint8_t g, uint8_t b, uint8_t) {
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst += 3;
  });
}

void row_to_gray8(const Image& src, uint32_t y, uint8_t* dst) {
  // In grey layouts r, g and b are equal, so r is already the grey value and luma is used only for
  // colour.
  const bool grey = is_grey(src.layout);
  for_each_rgba_in_row(
      src, y, [&](uint8_t r, uint8_t g, uint8_t b, uint8_t) { *dst++ = grey ? r : luma(r, g, b); });
}

Image to_rgb8(const Image& src) {
  return convert(src, Layout::Rgb, row_to_rgb8);
}

Image to_rgba8(const Image& src) {
  return convert(src, Layout::Rgba, row_to_rgba8);
}

Image to_gray8(const Image& src) {
  return convert(src, Layout::Gray, row_to_gray8);
}

Image to_rgb8(Image&& src) {
  // The source is moved out without a copy; otherwise the const overload builds a new image.
  if (src.depth == 8 && src.layout == Layout::Rgb) return std::move(src);
  return to_rgb8(std::as_const(src));
}

Image to_rgba8(Image&& src) {
  if (src.depth == 8 && src.layout == Layout::Rgba) return std::move(src);
  return to_rgba8(std::as_const(src));
}

Image to_gray8(Image&& src) {
  if (src.depth == 8 && src.layout == Layout::Gray) return std::move(src);
  return to_gray8(std::as_const(src));
}

}  // namespace quorv
