#include "imaging/compositing.hpp"

#include <algorithm>
#include <utility>

#include "imaging/compositing_math.hpp"
#include "imaging/convert.hpp"
#include "imaging/resample.hpp"
#include "imaging/size_math.hpp"
#include "util/parallel.hpp"

namespace quorv {
namespace {

constexpr uint32_t kPreviewSide = 800;

// Draws src (8-bit RGBA) onto canvas (8-bit RGBA) with its top-left corner at (ox, oy);
// src must lie inside the canvas.
void draw_over(const Image& src, Image& canvas, uint32_t ox, uint32_t oy, unsigned max_threads) {
  parallel_rows(
      src.height,
      [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
          const uint8_t* s = src.px8.data() + y * src.width * 4;
          uint8_t* d = canvas.px8.data() + ((oy + y) * canvas.width + ox) * 4;
          for (uint32_t x = 0; x < src.width; ++x)
            source_over(s + size_t{x} * 4, d + size_t{x} * 4);
        }
      },
      64, max_threads);
}

}  // namespace

Image resize_to_target(Image image, const CompositeOptions& options) {
  const uint32_t tw = options.target_width.value_or(0);
  const uint32_t th = options.target_height.value_or(0);
  if (tw == 0 || th == 0) return image;
  if (!options.maintain_aspect_ratio) {
    return resize_exact(std::move(image), tw, th, options.max_threads);
  }

  const uint32_t w = image.width, h = image.height;
  const double s = min_not_nan(static_cast<double>(tw) / w, static_cast<double>(th) / h);
  // Never wider than the target: w x (tw / w) can only round to tw itself.
  const uint32_t nw = std::min(tw, round_half_away_u32(w * s));
  const uint32_t nh = std::min(th, round_half_away_u32(s * h));

  Image canvas = Image::blank(tw, th, Layout::Rgba, 8);
  if (nw == 0 || nh == 0 || w == 0 || h == 0) return canvas;

  Image fitted = resize_exact(std::move(image), nw, nh, options.max_threads);
  image = Image{};  // the source is no longer needed while the canvas is drawn
  fitted = to_rgba8(std::move(fitted));
  canvas.icc = std::move(fitted.icc);
  draw_over(fitted, canvas, (tw - nw) / 2, (th - nh) / 2, options.max_threads);
  return canvas;
}

Image make_preview(const Image& image, unsigned max_threads) {
  if (image.width <= kPreviewSide && image.height <= kPreviewSide) return image;
  const Box box = thumbnail_box(image.width, image.height, kPreviewSide);
  return resize_to_fit(image, box.width, box.height, max_threads);
}

Box thumbnail_box(uint32_t w, uint32_t h, uint32_t max_size) {
  const float m = static_cast<float>(max_size);
  if (w > h) return {max_size, trunc_u32(static_cast<float>(h) * (m / static_cast<float>(w)))};
  return {trunc_u32(static_cast<float>(w) * (m / static_cast<float>(h))), max_size};
}

}  // namespace quorv
