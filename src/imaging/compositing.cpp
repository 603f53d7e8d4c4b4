/*
 * Composites an image with its matte. apply_mask_alpha writes the mask into the alpha of an RGBA8
 * copy; apply_background and blend_over_color flatten the image onto a solid colour or a
 * checkerboard through blend, which converts each row to RGBA8, fills one background per run of
 * pixels and hands both to blend_row. parallel_rows splits the rows among threads in chunks of 64,
 * each worker writing only its own rows of the output.
 */
#include "imaging/compositing.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "imaging/compositing_rows.hpp"
#include "imaging/convert.hpp"
#include "util/ascii.hpp"
#include "util/parallel.hpp"

namespace quorv {
namespace {

constexpr size_t kRowsPerThread = 64;
constexpr uint32_t kSquare = 16;
constexpr uint8_t kLightGrey = 204, kDarkGrey = 153;

// The mask's row y; empty where the mask (or its value vector) does not reach.
std::span<const float> mask_row(const AlphaMask& mask, uint32_t y) {
  const size_t begin = size_t{y} * mask.width;
  // Empty when y is outside the mask or its values stop short of this row.
  if (y >= mask.height || begin + mask.width > mask.values.size()) return {};
  return {mask.values.data() + begin, mask.width};
}

// out = fg x a + (1 - a) x bg for every pixel; background_row(y, bg) fills the backgrounds
// of row y, one per run of kBackgroundRun pixels.
template <class BackgroundRow>
Image blend(const Image& image, unsigned max_threads, BackgroundRow&& background_row) {
  Image out = Image::for_overwrite(image.width, image.height, Layout::Rgb, 8);
  // Output is always RGB, so a grey profile would no longer fit the pixels.
  if (!is_grey(image.layout)) out.icc = image.icc;
  const uint32_t w = image.width;
  parallel_rows(
      image.height,
      [&](size_t y0, size_t y1) {
        // Scratch buffers per chunk, so threads share nothing but the output image.
        std::vector<uint8_t> rgba(size_t{w} * 4);
        // One entry per started run: w 100, run 16 gives 7 entries covering pixels 0..111.
        std::vector<Rgb8> bg(w / kBackgroundRun + 1);
        for (size_t y = y0; y < y1; ++y) {
          row_to_rgba8(image, static_cast<uint32_t>(y), rgba.data());
          background_row(static_cast<uint32_t>(y), bg);
          blend_row(rgba.data(), w, bg, out.px8.data() + y * w * 3);
        }
      },
      kRowsPerThread, max_threads);
  return out;
}

// Two hex digits, or "+" and one hex digit; -1 for anything else.
int hex_pair(char hi, char lo) {
  // "+" with one hex digit gives that digit's value: "+f" is 15.
  if (hi == '+') return ascii::hex_digit(lo);
  const int h = ascii::hex_digit(hi), l = ascii::hex_digit(lo);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

}  // namespace

Image apply_mask_alpha(const Image& image, const AlphaMask& mask, MaskMode mode,
                       unsigned max_threads) {
  Image out = Image::for_overwrite(image.width, image.height, Layout::Rgba, 8);
  if (!is_grey(image.layout)) out.icc = image.icc;
  // invert is set only for MaskMode::background.
  const bool invert = mode == MaskMode::background;
  const uint32_t w = image.width;
  parallel_rows(
      image.height,
      [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
          uint8_t* dst = out.px8.data() + y * w * 4;
          row_to_rgba8(image, static_cast<uint32_t>(y), dst);
          put_alpha_row(mask_row(mask, static_cast<uint32_t>(y)), invert, dst, w);
        }
      },
      kRowsPerThread, max_threads);
  return out;
}

Image blend_over_color(const Image& image, Rgb8 background, unsigned max_threads) {
  return blend(image, max_threads, [background](uint32_t, std::vector<Rgb8>& bg) {
    std::fill(bg.begin(), bg.end(), background);
  });
}

std::optional<Rgb8> parse_bg_color(std::string_view text) {
  // Any number of leading '#' is stripped; a string of only '#' becomes empty and is refused.
  const size_t hashes = text.find_first_not_of('#');
  text.remove_prefix(hashes == std::string_view::npos ? text.size() : hashes);
  if (text.size() != 6) return std::nullopt;
  const int r = hex_pair(text[0], text[1]);
  const int g = hex_pair(text[2], text[3]);
  const int b = hex_pair(text[4], text[5]);
  if (r < 0 || g < 0 || b < 0) return std::nullopt;
  return Rgb8{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

Image apply_background(const Image& image, const CompositeOptions& options) {
  constexpr Rgb8 kWhite{255, 255, 255};
  if (options.background == BackgroundKind::checkerboard) {
    // bg holds one colour per run, so a square must be exactly one run wide.
    static_assert(kSquare == kBackgroundRun);
    return blend(image, options.max_threads, [](uint32_t y, std::vector<Rgb8>& bg) {
      for (uint32_t i = 0; i < bg.size(); ++i) {
        // Parity of run index plus square row: at y 0 run 0 is light and run 1 dark; at y 16 run 0
        // is dark.
        const uint8_t grey = (i + y / kSquare) % 2 == 0 ? kLightGrey : kDarkGrey;
        bg[i] = Rgb8{grey, grey, grey};
      }
    });
  }
  Rgb8 colour = kWhite;
  // An absent or unparsable colour falls back to white, as do kinds other than color and
  // checkerboard.
  if (options.background == BackgroundKind::color && options.bg_color) {
    colour = parse_bg_color(*options.bg_color).value_or(kWhite);
  }
  return blend_over_color(image, colour, options.max_threads);
}

}  // namespace quorv
