/*
 * Converts an alpha mask into an 8-bit grey image, rows split across threads, and wraps that
 * image's fast PNG encoding in a data URL.
 */
#include "imaging/mask_image.hpp"

#include "imaging/codec.hpp"
#include "imaging/compositing_math.hpp"
#include "util/base64.hpp"
#include "util/parallel.hpp"

namespace quorv {

Image mask_to_gray_image(const AlphaMask& mask) {
  Image im = Image::for_overwrite(mask.width, mask.height, Layout::Gray);
  parallel_rows(mask.height, [&](size_t y0, size_t y1) {
    // Mask values are stored row by row, so rows [y0, y1) are one flat run: rows 2 to 4 of a
    // 10-wide mask cover indices 20 to 39.
    const size_t begin = y0 * mask.width, end = y1 * mask.width;
    for (size_t i = begin; i < end; ++i)
      im.px8[i] = unit_to_byte(mask.values[i]);
  });
  return im;
}

Result<std::string> mask_to_data_url(const AlphaMask& mask) {
  auto png = encode_png(mask_to_gray_image(mask), PngCompression::Fast);
  if (!png) return fail("Failed to encode mask PNG: " + png.error());
  return data_url("image/png", *png);
}

}  // namespace quorv
