// The pictures that process_image writes, made from the decoded photograph and its matte: the
// mask as alpha, flattening onto a background for JPEG, fitting into the target size, and the
// preview; plus the box rules of previews and thumbnails. Per-pixel arithmetic is single
// precision and becomes a byte by clamping to 0..255 and truncating.
//
// Threads: any; pure functions that share no state. Each splits its rows over the cores and
// gives the same bytes for any split. max_threads 0 means every core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/alpha_mask.hpp"
#include "imaging/image.hpp"
#include "util/matting_choice.hpp"

namespace quorv {

struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The members of the matting settings that compositing uses.
struct CompositeOptions {
  BackgroundKind background = BackgroundKind::white;
  std::optional<std::string> bg_color{};  // read by parse_bg_color when background is color
  std::optional<uint32_t> target_width{};
  std::optional<uint32_t> target_height{};
  bool maintain_aspect_ratio = false;
  unsigned max_threads = 0;
};

struct Box {
  uint32_t width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// 8-bit RGBA of the image's colour with alpha = mask x 255, or (1 - mask) x 255 in background
// mode. Pixels the mask does not cover (a mask of another size) count as
// mask value 0.
Image apply_mask_alpha(const Image& image, const AlphaMask& mask, MaskMode mode,
                       unsigned max_threads = 0);

// 8-bit RGB: each pixel, read as 8-bit RGBA, blended over the colour by its alpha.
Image blend_over_color(const Image& image, Rgb8 background, unsigned max_threads = 0);

// Leading "#"s removed, then exactly 6 bytes: three pairs, each two hex digits or "+" and one
// hex digit. Anything else is no colour.
std::optional<Rgb8> parse_bg_color(std::string_view text);

// 8-bit RGB flattened by the background kind: color over parse_bg_color(bg_color) (white when
// that is no colour), checkerboard over 16-px squares of 204 and 153 counted from the top-left
// corner, white over white.
Image apply_background(const Image& image, const CompositeOptions& options);

// Unchanged unless both target sides are given and non-zero. Without maintain_aspect_ratio
// the image is stretched to the target, keeping its layout. With it, the image is scaled by
// min(tw / w, th / h) (sides rounded half away from zero), made 8-bit RGBA and drawn
// source-over, centred, onto a transparent canvas of the target size; a fitted side that
// rounds to 0 leaves the canvas empty.
Image resize_to_target(Image image, const CompositeOptions& options);

// An unchanged copy when both sides are at most 800; otherwise resize_to_fit into
// thumbnail_box(w, h, 800).
Image make_preview(const Image& image, unsigned max_threads = 0);

// (m, trunc(h x (m / w))) when w > h, else (trunc(w x (m / h)), m), single precision.
Box thumbnail_box(uint32_t w, uint32_t h, uint32_t max_size);

}  // namespace quorv
