/*
 * Exercises the compositing functions on small synthetic images and compares exact bytes. It
 * covers parse_bg_color, apply_mask_alpha in both modes, blend_over_color, apply_background for
 * each kind, resize_to_target with and without the aspect, thumbnail_box, make_preview and
 * resize_to_fit. Many expected values record truncation of single-precision arithmetic, and they
 * are traced beside their cases. The last test reruns four operations with 2, 3 and 8 threads and
 * requires the single-thread bytes.
 */
#include "imaging/compositing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "imaging/resample.hpp"
#include "pixel_fixtures.hpp"

namespace quorv {
namespace {

using test::busy;
using test::make_image;
using test::same_pixels;
using test::sample;

// Turns byte-style values into floats v / 255 in row order without checking their count against w
// x h. This lets tests build masks that hold fewer values than they claim.
AlphaMask mask_of(uint32_t w, uint32_t h, const std::vector<uint32_t>& k) {
  AlphaMask m{w, h, {}};
  for (uint32_t v : k)
    m.values.push_back(static_cast<float>(v) / 255.0f);
  return m;
}

// One RGBA8 pixel per column.
Image rgba_row(const std::vector<std::vector<uint32_t>>& pixels) {
  // The width is the number of pixels given; each inner vector needs at least four entries, one
  // per RGBA channel.
  return make_image(static_cast<uint32_t>(pixels.size()), 1, Layout::Rgba, 8,
                    [&](uint32_t x, uint32_t, unsigned c) { return pixels[x][c]; });
}

// Collects every channel of one pixel so a whole pixel is checked by one expectation.
std::vector<uint32_t> pixel(const Image& im, uint32_t x, uint32_t y) {
  std::vector<uint32_t> v;
  for (unsigned c = 0; c < im.channels(); ++c)
    v.push_back(sample(im, x, y, c));
  return v;
}

// --- Colour rule

TEST(BgColorTest, ReadsOnlyWholeValidColours) {
  // The accepted texts show the rule. Any number of leading '#'s is dropped, then exactly six
  // characters must remain, read as three pairs. A pair is two hex digits in either case, or '+'
  // then one digit, so "+f" is 15 and "+a" is 10. A three-digit form, '-', "0x", spaces or extra
  // characters make the whole text invalid.
  const struct {
    std::string text;
    std::optional<Rgb8> want;
  } cases[] = {
      {"ff8000", Rgb8{255, 128, 0}},
      {"#FF8000", Rgb8{255, 128, 0}},
      {"##ff8000", Rgb8{255, 128, 0}},
      {"#00ff00", Rgb8{0, 255, 0}},
      {"#+f+f+f", Rgb8{15, 15, 15}},
      {"+F00+a", Rgb8{15, 0, 10}},
      {"#fff", std::nullopt},
      {"#12345g", std::nullopt},
      {"#ff80001", std::nullopt},
      {"ff80zz", std::nullopt},  // no channel is taken from a partly valid text
      {"f+0000", std::nullopt},  // "+" only leads a pair
      {"++0000", std::nullopt},
      {"-10000", std::nullopt},
      {"0x1234", std::nullopt},
      {" ff800", std::nullopt},
      {"ff#800", std::nullopt},  // only leading "#"s are removed
      {"#ff8000 ", std::nullopt},
      {"######", std::nullopt},
      {"", std::nullopt},
      {"a\xc3\xa9"
       "bcd",
       std::nullopt},  // 6 bytes whose pairs split "é"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(parse_bg_color(c.text), c.want);
  }
}

// --- apply_mask_alpha

// Every k from 0 to 255 along a row (filled four pixels at a time) and down a column (one
// pixel per row): both ways must give the same bytes.
struct AllK {
  uint32_t w, h;
};
constexpr AllK kAllKShapes[] = {{256, 1}, {1, 256}};

// Value k sits at index k, which is pixel (k, 0) in the row and (0, k) in the column.
AlphaMask all_k_mask(AllK s) {
  std::vector<uint32_t> ks(256);
  for (uint32_t k = 0; k < 256; ++k)
    ks[k] = k;
  return mask_of(s.w, s.h, ks);
}

TEST(MaskAlphaTest, AlphaIsTheMaskByteInForegroundMode) {
  for (const AllK shape : kAllKShapes) {
    const Image src =
        make_image(shape.w, shape.h, Layout::Rgba, 8, [](uint32_t x, uint32_t y, unsigned c) {
          // Alpha is 10 everywhere, so an output alpha of k proves the mask replaced it; colour
          // varies with position so copying is checked too.
          return c == 3 ? 10u : (x + y + c * 50) % 256;  // alpha replaced
        });
    const AlphaMask mask = all_k_mask(shape);
    {
      SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
      const Image out = apply_mask_alpha(src, mask, MaskMode::foreground);
      ASSERT_EQ(out.layout, Layout::Rgba);
      for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t x = shape.w == 1 ? 0 : k, y = shape.w == 1 ? k : 0;
        // In foreground mode, k / 255 in single precision must come back as exactly k for every k.
        ASSERT_EQ(sample(out, x, y, 3), k);
        for (unsigned c = 0; c < 3; ++c)
          ASSERT_EQ(sample(out, x, y, c), sample(src, x, y, c));
      }
    }
  }
}

// In single precision 1 - k/255 lands just below (255 - k)/255 for some k, so the truncated
// alpha is 255 - k or one less.
TEST(MaskAlphaTest, BackgroundModeInvertsInSinglePrecision) {
  std::vector<uint32_t> row, column;
  for (const AllK shape : kAllKShapes) {
    const Image src = Image::blank(shape.w, shape.h, Layout::Rgb, 8);
    const Image out = apply_mask_alpha(src, all_k_mask(shape), MaskMode::background);
    std::vector<uint32_t>& alphas = shape.w == 1 ? column : row;
    for (uint32_t k = 0; k < 256; ++k) {
      const uint32_t a = sample(out, shape.w == 1 ? 0 : k, shape.w == 1 ? k : 0, 3);
      ASSERT_TRUE(a == 255 - k || a + 1 == 255 - k) << "k=" << k << " alpha=" << a;
      alphas.push_back(a);
    }
    EXPECT_EQ(alphas[0], 255u);
    EXPECT_EQ(alphas[255], 0u);
    // For k = 128, 1 - 128/255 falls just below 127/255 in single precision, so the alpha
    // truncates to 126 instead of 127.
    EXPECT_EQ(alphas[128], 126u);
  }
  // Each shape records its 256 alphas in its own vector, and the row and column must agree byte
  // for byte.
  EXPECT_EQ(row, column);
}

TEST(MaskAlphaTest, ReadsAnyLayoutAsEightBitColour) {
  const Image grey16 = make_image(
      2, 1, Layout::GrayAlpha, 16,
      [](uint32_t x, uint32_t, unsigned c) { return c == 0 ? (x == 0 ? 385u : 65535u) : 0u; });
  // Grey 385 at 16 bits reads as 1, since (385 + 128) / 257 = 1, and 65535 reads as 255. The grey
  // fills three channels, and the mask replaces the source alpha 0.
  const Image out = apply_mask_alpha(grey16, mask_of(2, 1, {255, 64}), MaskMode::foreground);
  EXPECT_EQ(pixel(out, 0, 0), (std::vector<uint32_t>{1, 1, 1, 255}));
  EXPECT_EQ(pixel(out, 1, 0), (std::vector<uint32_t>{255, 255, 255, 64}));
}

// A mask of another size is a caller's mistake; it must not be read outside its values.
TEST(MaskAlphaTest, PixelsOutsideASmallerMaskCountAsZero) {
  const Image src = Image::blank(11, 2, Layout::Rgb, 8);
  const AlphaMask small = mask_of(6, 1, {200, 201, 202, 203, 204, 205});
  const Image normal = apply_mask_alpha(src, small, MaskMode::foreground);
  const Image inverted = apply_mask_alpha(src, small, MaskMode::background);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 11; ++x) {
      const bool covered = y == 0 && x < 6;
      // Foreground mode gives 200 + x on the six covered pixels of the first row and 0 elsewhere.
      // Background mode gives 255 outside, the inverse of that 0.
      EXPECT_EQ(sample(normal, x, y, 3), covered ? 200 + x : 0u) << x << "," << y;
      if (!covered) {
        EXPECT_EQ(sample(inverted, x, y, 3), 255u) << x << "," << y;
      }
    }

  AlphaMask short_values{3, 2, {1.0f, 1.0f, 1.0f}};  // claims two rows, holds one
  const Image out =
      apply_mask_alpha(Image::blank(3, 2, Layout::Rgb, 8), short_values, MaskMode::foreground);
  // Only the first row exists in values, so the second row reads as uncovered and gets alpha 0.
  EXPECT_EQ(sample(out, 2, 0, 3), 255u);
  EXPECT_EQ(sample(out, 2, 1, 3), 0u);
}

// --- Blending and backgrounds

TEST(BlendTest, BlendsEachChannelByAlphaAndTruncates) {
  // In the first case, 200 x 128/255 is 100.4, 100 x 128/255 + 255 x 127/255 is 177.2 and 50 x
  // 128/255 is 25.1, giving 100, 177 and 25. White over white at alpha 65 gives 254, not 255, so
  // results are truncated, not rounded. Alpha 255 keeps the foreground and alpha 0 gives the
  // background.
  const struct {
    std::vector<uint32_t> fg;
    Rgb8 bg;
    std::vector<uint32_t> want;
  } cases[] = {
      {{200, 100, 50, 128}, {0, 255, 0}, {100, 177, 25}},
      {{255, 255, 255, 65}, {255, 255, 255}, {254, 254, 254}},
      {{200, 100, 50, 255}, {0, 255, 0}, {200, 100, 50}},
      {{200, 100, 50, 0}, {0, 255, 0}, {0, 255, 0}},
      {{0, 0, 0, 255}, {255, 255, 255}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Five copies: four blended together, the fifth on its own.
    const Image out = blend_over_color(rgba_row(std::vector(5, c.fg)), c.bg);
    ASSERT_EQ(out.layout, Layout::Rgb);
    for (uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(pixel(out, x, 0), c.want)
          << c.fg[0] << "," << c.fg[1] << "," << c.fg[2] << " a" << c.fg[3] << " at " << x;
  }
}

// Pixels blended four at a time along a row give the bytes of pixels blended one per row.
TEST(BlendTest, RowsAndColumnsBlendAlike) {
  auto colour = [](uint32_t a, unsigned c) {
    const uint32_t fg[] = {255, 128, 3};
    // Colour depends on the alpha, so the row and the column hold the same 256 pixels, each alpha
    // with its own colour.
    return c == 3 ? a : (fg[c] + a * 7) % 256;
  };
  const Image row = make_image(256, 1, Layout::Rgba, 8,
                               [&](uint32_t x, uint32_t, unsigned c) { return colour(x, c); });
  const Image column = make_image(1, 256, Layout::Rgba, 8,
                                  [&](uint32_t, uint32_t y, unsigned c) { return colour(y, c); });
  const Image a = blend_over_color(row, Rgb8{37, 200, 255});
  const Image b = blend_over_color(column, Rgb8{37, 200, 255});
  // Equal bytes show that the grouped and the single-pixel blending agree for every alpha.
  EXPECT_EQ(a.px8, b.px8);
}

TEST(BackgroundTest, ChoosesTheBackgroundByKind) {
  const Image src = rgba_row({{0, 0, 0, 0}, {200, 100, 50, 128}, {7, 8, 9, 255}});
  // Pixel 0 is fully transparent, pixel 1 half transparent and pixel 2 opaque.
  const std::vector<uint32_t> white_px = {255, 255, 255};
  using enum BackgroundKind;
  // The kind decides. white ignores bg_color. color uses bg_color only when it parses, falling
  // back to white for "#fff" or for no colour at all.
  const struct {
    BackgroundKind kind;
    std::optional<std::string> bg_color;
    std::vector<uint32_t> transparent_becomes;
  } cases[] = {
      {white, std::nullopt, white_px}, {white, "#00ff00", white_px},
      {color, "#00ff00", {0, 255, 0}}, {color, "##ff8000", {255, 128, 0}},
      {color, "#fff", white_px},       {color, std::nullopt, white_px},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)));
    CompositeOptions options;
    options.background = c.kind;
    options.bg_color = c.bg_color;
    const Image out = apply_background(src, options);
    ASSERT_EQ(out.layout, Layout::Rgb);
    EXPECT_EQ(pixel(out, 0, 0), c.transparent_becomes);
    EXPECT_EQ(pixel(out, 2, 0), (std::vector<uint32_t>{7, 8, 9}));
  }
  const CompositeOptions green{.background = BackgroundKind::color, .bg_color = "#00ff00"};
  // Pixel 1 over green gives the same 100, 177, 25 as the first blend case.
  EXPECT_EQ(pixel(apply_background(src, green), 1, 0), (std::vector<uint32_t>{100, 177, 25}));
}

TEST(BackgroundTest, CheckerboardSquaresStartLightAtTheTopLeft) {
  const Image src = Image::blank(40, 40, Layout::Rgba, 8);  // fully transparent
  const Image out =
      apply_background(src, CompositeOptions{.background = BackgroundKind::checkerboard});
  // The cases show 16-pixel squares: light grey 204 where x / 16 + y / 16 is even, dark 153 where
  // it is odd. For example, (32, 16) is square (2, 1) and dark, while (39, 39) is square (2, 2)
  // and light.
  const struct {
    uint32_t x, y, grey;
  } cases[] = {{0, 0, 204},   {15, 15, 204}, {16, 16, 204}, {16, 0, 153}, {0, 16, 153},
               {15, 16, 153}, {39, 0, 204},  {39, 39, 204}, {32, 16, 153}};
  for (const auto& c : cases)
    EXPECT_EQ(pixel(out, c.x, c.y), (std::vector<uint32_t>(3, c.grey))) << c.x << "," << c.y;

  // Half-transparent white over the dark grey: 255 a + (1 - a) 153 with a = 128 / 255.
  const Image half = make_image(
      17, 1, Layout::Rgba, 8, [](uint32_t, uint32_t, unsigned c) { return c == 3 ? 128u : 255u; });
  // Pixel 16 lies on a dark square: 255 x 128/255 + 153 x 127/255 = 128 + 76.2, which truncates to
  // 204.
  EXPECT_EQ(
      pixel(apply_background(half, CompositeOptions{.background = BackgroundKind::checkerboard}),
            16, 0),
      (std::vector<uint32_t>(3, 204)));
}

// --- resize_to_target

struct TargetCase {
  uint32_t w, h, tw, th;
  // The fitted picture's size and top-left corner on the tw x th canvas.
  uint32_t nw, nh, x, y;  // where the fitted picture lands
};

TEST(ResizeToTargetTest, FitsCentredOnATransparentCanvas) {
  // The scale s is the smaller of tw / w and th / h, the sides are scaled and rounded, and the
  // margin is halved. For 3000 x 4000 into 295 x 413, s = 295/3000, the height is 393.3, which
  // rounds to 393, and y = (413 - 393) / 2 = 10.
  const TargetCase cases[] = {
      {100, 50, 400, 400, 400, 200, 0, 100},
      {1000, 1000, 295, 413, 295, 295, 0, 59},
      {3000, 4000, 295, 413, 295, 393, 0, 10},
      {50, 100, 400, 300, 150, 300, 125, 0},
      {100, 50, 100, 100, 100, 50, 0, 25},  // s = 1: drawn unscaled
      {100, 50, 100, 101, 100, 50, 0, 25},  // odd margin: the extra row goes below
      {4, 2, 5, 5, 5, 3, 0, 1},             // 2 x 1.25 = 2.5 rounds away from zero
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " into " + std::to_string(c.tw) +
                 "x" + std::to_string(c.th));
    const Image src = make_image(c.w, c.h, Layout::Rgb, 8,
                                 [](uint32_t, uint32_t, unsigned c) { return 40u + c; });
    CompositeOptions options;
    options.target_width = c.tw;
    options.target_height = c.th;
    options.maintain_aspect_ratio = true;
    const Image out = resize_to_target(src, options);
    ASSERT_EQ(out.width, c.tw);
    ASSERT_EQ(out.height, c.th);
    ASSERT_EQ(out.layout, Layout::Rgba);
    ASSERT_EQ(out.depth, 8);
    // Inside the fitted area the opaque colour gets alpha 255; the margin is transparent black.
    const std::vector<uint32_t> inside = {40, 41, 42, 255}, margin = {0, 0, 0, 0};
    for (uint32_t y = 0; y < c.th; ++y)
      for (uint32_t x = 0; x < c.tw; ++x) {
        const bool in = x >= c.x && x < c.x + c.nw && y >= c.y && y < c.y + c.nh;
        ASSERT_EQ(pixel(out, x, y), in ? inside : margin) << x << "," << y;
      }
  }
}

// On the transparent canvas, source-over copies a pixel up to the truncation of its
// single-precision fractions, and drops the colour of fully transparent pixels.
TEST(ResizeToTargetTest, DrawsSourceOverTheCanvas) {
  std::vector<std::vector<uint32_t>> pixels;
  for (uint32_t a = 0; a < 256; ++a)
    pixels.push_back({(a * 7) % 256, 255 - a, 200, a});
  const Image src = rgba_row(pixels);
  // With s = min(256/256, 3/1) = 1 the row is drawn unscaled at y = (3 - 1) / 2 = 1, leaving rows
  // 0 and 2 clear.
  const CompositeOptions options{
      .target_width = 256, .target_height = 3, .maintain_aspect_ratio = true};
  const Image out = resize_to_target(src, options);
  ASSERT_EQ(out.width, 256u);
  ASSERT_EQ(out.height, 3u);
  for (uint32_t a = 0; a < 256; ++a) {
    const std::vector<uint32_t> got = pixel(out, a, 1);
    if (a == 0) {
      EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 0, 0}));
      continue;
    }
    for (unsigned c = 0; c < 4; ++c)
      EXPECT_TRUE(got[c] == pixels[a][c] || got[c] + 1 == pixels[a][c])
          << "alpha " << a << " channel " << c << ": " << got[c] << " from " << pixels[a][c];
  }
  EXPECT_EQ(pixel(out, 7, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(ResizeToTargetTest, StretchesWithoutKeepingTheAspect) {
  for (uint8_t depth : {uint8_t{8}, uint8_t{16}}) {
    const Image src = Image::blank(1000, 1000, Layout::Rgb, depth);
    // Without maintain_aspect_ratio the picture fills the target exactly and keeps its own layout
    // and depth, where the fitted cases above gave 8-bit RGBA.
    const CompositeOptions options{.target_width = 295, .target_height = 413};
    const Image out = resize_to_target(src, options);
    EXPECT_EQ(out.width, 295u);
    EXPECT_EQ(out.height, 413u);
    EXPECT_EQ(out.layout, Layout::Rgb);
    EXPECT_EQ(out.depth, depth);
  }
}

TEST(ResizeToTargetTest, PassesUnchangedWithoutBothTargetSides) {
  const Image src =
      make_image(30, 20, Layout::GrayAlpha, 16,
                 [](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, 65535); });
  const std::optional<uint32_t> none;
  // A missing or zero side on either axis returns the image unchanged, whatever
  // maintain_aspect_ratio says.
  const struct {
    std::optional<uint32_t> tw, th;
  } cases[] = {{none, none}, {400, none}, {none, 400}, {0, 400}, {400, 0}, {0, 0}};
  for (const auto& c : cases)
    for (bool keep : {true, false}) {
      const CompositeOptions options{
          .target_width = c.tw, .target_height = c.th, .maintain_aspect_ratio = keep};
      EXPECT_TRUE(same_pixels(resize_to_target(src, options), src))
          << c.tw.value_or(99999) << "x" << c.th.value_or(99999) << " keep " << keep;
    }
}

TEST(ResizeToTargetTest, AFittedSideRoundingToZeroLeavesTheCanvasEmpty) {
  const Image src =
      make_image(10000, 1, Layout::Rgb, 8, [](uint32_t, uint32_t, unsigned) { return 200u; });
  const CompositeOptions options{
      .target_width = 100, .target_height = 100, .maintain_aspect_ratio = true};
  // s = min(100/10000, 100/1) = 0.01 makes the height 0.01, which rounds to 0, so nothing is drawn
  // and all 40,000 bytes stay zero.
  const Image out = resize_to_target(src, options);
  EXPECT_EQ(out.width, 100u);
  EXPECT_EQ(out.height, 100u);
  EXPECT_EQ(out.px8, std::vector<uint8_t>(100 * 100 * 4, 0));
}

// --- Previews and thumbnail boxes

struct BoxCase {
  uint32_t w, h, m, box_w, box_h, out_w, out_h;
};

TEST(PreviewTest, PreviewSizes) {
  // thumbnail_box truncates: 1000 x 1200 at 800 gives 1000 x 800/1200 = 666.7, so 666.
  // make_preview's size can differ from that box: 666 x 799 here, and 500 x 1 for 5000 x 10, whose
  // box is 800 x 1.
  const BoxCase cases[] = {
      {1000, 1200, 800, 666, 800, 666, 799}, {1200, 1000, 800, 800, 666, 799, 666},
      {1920, 1080, 800, 800, 450, 800, 450}, {5000, 10, 800, 800, 1, 500, 1},
      {801, 801, 800, 800, 800, 800, 800},   {800, 801, 800, 799, 800, 799, 800},
      {10, 5000, 800, 1, 800, 1, 500},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(thumbnail_box(c.w, c.h, 800), (Box{c.box_w, c.box_h}));
    const Image out = make_preview(Image::blank(c.w, c.h, Layout::Rgba, 8));
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    EXPECT_EQ(out.layout, Layout::Rgba);
  }
}

TEST(PreviewTest, SmallImagesAreUnchangedCopies) {
  for (auto [w, h] : {std::pair{800u, 800u}, std::pair{800u, 3u}, std::pair{1u, 1u}}) {
    const Image src = make_image(w, h, Layout::Rgb, 16, [](uint32_t x, uint32_t y, unsigned c) {
      return busy(x, y, c, 65535);
    });
    // Pictures no larger than 800 on either side come back as exact copies, 16-bit depth included.
    EXPECT_TRUE(same_pixels(make_preview(src), src)) << w << "x" << h;
  }
}

TEST(ThumbnailBoxTest, BoxesAndTheThumbnailsFittedIntoThem) {
  // The box also enlarges small pictures: 100 x 50 gets 120 x 60 and 50 x 50 gets 120 x 120. A
  // limit of 0 gives a 0 x 0 box, yet resize_to_fit still returns 1 x 1. 1920 x 1080 fits its 120
  // x 67 box as 119 x 67.
  const BoxCase cases[] = {
      {1920, 1080, 120, 120, 67, 119, 67},   {4000, 3000, 120, 120, 90, 120, 90},
      {1000, 1200, 120, 100, 120, 100, 120}, {100, 50, 120, 120, 60, 120, 60},
      {120, 80, 120, 120, 80, 120, 80},      {60, 40, 120, 120, 80, 120, 80},
      {1920, 1080, 0, 0, 0, 1, 1},           {50, 50, 120, 120, 120, 120, 120},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " m=" + std::to_string(c.m));
    const Box box = thumbnail_box(c.w, c.h, c.m);
    EXPECT_EQ(box, (Box{c.box_w, c.box_h}));
    const Image out = resize_to_fit(Image::blank(c.w, c.h, Layout::Gray, 8), box.width, box.height);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
  }
}

// --- Thread splits

TEST(CompositingThreadsTest, ResultsDoNotDependOnTheSplit) {
  // 97 and 203 are odd sizes, so a split into 2, 3 or 8 parts never divides the image evenly.
  const uint32_t w = 97, h = 203;
  const Image src = make_image(
      w, h, Layout::Rgba, 8, [](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, 255); });
  AlphaMask mask{w, h, {}};
  for (uint32_t i = 0; i < w * h; ++i)
    mask.values.push_back(static_cast<float>(i % 256) / 255.0f);

  auto all = [&](unsigned threads) {
    const CompositeOptions board{.background = BackgroundKind::checkerboard,
                                 .max_threads = threads};
    const CompositeOptions fit{.target_width = 150,
                               .target_height = 150,
                               .maintain_aspect_ratio = true,
                               .max_threads = threads};
    // All four operations get the same thread count. The fixed order lets a failure name the
    // operation by its index.
    return std::vector<Image>{apply_mask_alpha(src, mask, MaskMode::background, threads),
                              blend_over_color(src, Rgb8{1, 2, 3}, threads),
                              apply_background(src, board), resize_to_target(src, fit)};
  };
  const std::vector<Image> one = all(1);
  for (unsigned threads : {2u, 3u, 8u}) {
    const std::vector<Image> many = all(threads);
    for (size_t i = 0; i < one.size(); ++i)
      EXPECT_TRUE(same_pixels(many[i], one[i]))
          << "operation " << i << ", " << threads << " threads";
  }
}

}  // namespace
}  // namespace quorv
