// Result images are allocated without zeroing where the operation writes every sample; these
// tests make recycled memory hold a pattern first, so a sample left unwritten shows up as a
// difference between two runs instead of as a lucky zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/convert.hpp"
#include "imaging/exif.hpp"
#include "imaging/mask_image.hpp"
#include "imaging/png_writer.hpp"
#include "imaging/resample.hpp"
#include "pixel_fixtures.hpp"

namespace quorv {
namespace {

using test::busy;
using test::make_image;
using test::same_pixels;

constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

struct Shape {
  uint32_t w, h;
  Layout layout;
  uint8_t depth;
};

TEST(ImageAlloc, ShapesWhoseSampleCountCannotBeAddressedThrowBadAlloc) {
  // kMax x kMax x 4 wraps a 64-bit count to a small number; the checks run before it is used.
  const Shape cases[] = {
      {kMax, kMax, Layout::Rgba, 8},
      {kMax, kMax, Layout::Gray, 16},
      {kMax, kMax / 2, Layout::Rgb, 8},
      {kMax / 2, kMax, Layout::GrayAlpha, 16},
  };
  for (const Shape& s : cases) {
    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
    EXPECT_THROW(Image::blank(s.w, s.h, s.layout, s.depth), std::bad_alloc) << what;
    EXPECT_THROW(Image::for_overwrite(s.w, s.h, s.layout, s.depth), std::bad_alloc) << what;
  }
}

TEST(ImageAlloc, EachShapeGetsItsSamplesInTheVectorOfItsDepth) {
  const Shape cases[] = {
      {3, 2, Layout::Gray, 8},  {3, 2, Layout::GrayAlpha, 16}, {5, 1, Layout::Rgb, 8},
      {1, 7, Layout::Rgba, 16}, {0, 9, Layout::Rgba, 8},       {kMax, 0, Layout::Rgb, 16},
  };
  for (const Shape& s : cases) {
    for (const Image& im : {Image::blank(s.w, s.h, s.layout, s.depth),
                            Image::for_overwrite(s.w, s.h, s.layout, s.depth)}) {
      const size_t want = size_t{s.w} * s.h * channel_count(s.layout);
      EXPECT_EQ(im.width, s.w);
      EXPECT_EQ(im.height, s.h);
      EXPECT_EQ(im.layout, s.layout);
      EXPECT_EQ(im.depth, s.depth);
      EXPECT_EQ(im.px8.size(), s.depth == 8 ? want : 0) << s.w << "x" << s.h;
      EXPECT_EQ(im.px16.size(), s.depth == 16 ? want : 0) << s.w << "x" << s.h;
    }
  }
}

// Frees a few blocks of `bytes` bytes filled with `fill`, so that the next allocations of
// that size are likely to reuse them.
void recycle(size_t bytes, uint8_t fill) {
  std::vector<SampleVector<uint8_t>> blocks;
  for (int i = 0; i < 4; ++i)
    blocks.emplace_back(bytes, fill);
}

TEST(ImageAlloc, BlankIsZeroAlsoInRecycledMemory) {
  for (const Shape& s : {Shape{33, 17, Layout::Rgba, 8}, Shape{9, 31, Layout::GrayAlpha, 16}}) {
    const size_t bytes = size_t{s.w} * s.h * channel_count(s.layout) * (s.depth / 8);
    recycle(bytes, 0xa5);
    const Image im = Image::blank(s.w, s.h, s.layout, s.depth);
    for (uint8_t v : im.px8)
      ASSERT_EQ(v, 0);
    for (uint16_t v : im.px16)
      ASSERT_EQ(v, 0);
  }
}

// Every operation whose result is allocated without zeroing, on inputs small enough that the
// allocator recycles freed blocks.
TEST(ImageAlloc, OperationsWriteEverySampleOfTheirResult) {
  const Image rgb = make_image(37, 23, Layout::Rgb, 8, [](uint32_t x, uint32_t y, unsigned c) {
    return busy(x, y, c, 255);
  });
  const Image ga16 =
      make_image(21, 29, Layout::GrayAlpha, 16,
                 [](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, 65535); });
  const Image rgba = make_image(37, 23, Layout::Rgba, 8, [](uint32_t x, uint32_t y, unsigned c) {
    return busy(x, y, c, 255);
  });
  AlphaMask mask{37, 23, SampleVector<float>(37 * 23)};
  for (size_t i = 0; i < mask.values.size(); ++i)
    mask.values[i] = static_cast<float>(i % 256) / 255.0f;
  const AlphaMask ga_mask{21, 29, SampleVector<float>(21 * 29, 0.5f)};

  // Decoders write into unset memory too; each encoded form round-trips through its decoder.
  auto encoded = [](Result<std::vector<uint8_t>> r) {
    if (!r) throw std::runtime_error(r.error());
    return std::move(*r);
  };
  const std::vector<uint8_t> png16 = encoded(encode_png(ga16, PngCompression::Fast));
  const std::vector<uint8_t> jpeg = encoded(encode_jpeg(rgb, 90));
  const std::vector<uint8_t> webp = encoded(encode_webp_lossless(rgba));
  auto decoded = [](Result<Image> r) {
    if (!r) throw std::runtime_error(r.error());
    return std::move(*r);
  };

  struct Case {
    const char* name;
    std::function<Image()> run;
  };
  const Case cases[] = {
      {"decode png 16", [&] { return decoded(decode_png(png16)); }},
      {"decode jpeg", [&] { return decoded(decode_jpeg(jpeg)); }},
      {"decode webp", [&] { return decoded(decode_webp(webp)); }},
      {"apply_mask_alpha rgb",
       [&] { return apply_mask_alpha(rgb, mask, MaskMode::foreground, 1); }},
      {"apply_mask_alpha grey-alpha 16",
       [&] { return apply_mask_alpha(ga16, ga_mask, MaskMode::background, 2); }},
      {"blend_over_color",
       [&] {
         return blend_over_color(rgba, Rgb8{10, 20, 30}, 1);
       }},
      {"checkerboard",
       [&] {
         return apply_background(ga16,
                                 {.background = BackgroundKind::checkerboard, .max_threads = 3});
       }},
      {"resize down 8", [&] { return resize_exact(rgba, 11, 7, 1); }},
      {"resize up 16", [&] { return resize_exact(ga16, 50, 41, 2); }},
      {"resize fit", [&] { return resize_to_fit(rgb, 20, 20, 1); }},
      {"to_rgba8", [&] { return to_rgba8(ga16); }},
      {"to_rgb8", [&] { return to_rgb8(rgba); }},
      {"to_gray8", [&] { return to_gray8(rgb); }},
      {"mask image", [&] { return mask_to_gray_image(mask); }},
      {"orientation 6", [&] { return apply_orientation(rgb, 6); }},
      {"orientation 3 16", [&] { return apply_orientation(ga16, 3); }},
  };
  for (const Case& c : cases) {
    const Image first = c.run();
    const size_t bytes = first.sixteen() ? first.px16.size() * 2 : first.px8.size();
    recycle(bytes, 0x00);
    const Image on_zeros = c.run();
    recycle(bytes, 0xff);
    const Image on_ones = c.run();
    EXPECT_TRUE(same_pixels(on_zeros, on_ones)) << c.name;
    EXPECT_TRUE(same_pixels(first, on_ones)) << c.name;
  }
}

TEST(ImageAlloc, PngFilterRowsDoNotDependOnRecycledMemory) {
  for (const Image& src :
       {make_image(29, 13, Layout::Rgba, 8,
                   [](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, 255); }),
        make_image(17, 11, Layout::GrayAlpha, 16,
                   [](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, 65535); })}) {
    const SampleVector<uint8_t> first = png_filter_image(src, 1);
    recycle(first.size(), 0x00);
    const SampleVector<uint8_t> on_zeros = png_filter_image(src, 2);
    recycle(first.size(), 0xff);
    const SampleVector<uint8_t> on_ones = png_filter_image(src, 1);
    EXPECT_TRUE(on_zeros == on_ones);
    EXPECT_TRUE(first == on_ones);
  }
}

// Large blocks take another allocation path than small ones; a vector that grows or shrinks
// across the boundary must free each block by the path that made it, and keep its values.
TEST(ImageAlloc, SampleVectorsKeepTheirValuesAcrossTheLargeBlockSize) {
  constexpr size_t kLarge = SampleAllocator<uint16_t>::kLargeBytes / sizeof(uint16_t);
  constexpr size_t kHugePage = SampleAllocator<uint16_t>::kHugePageBytes;
  SampleVector<uint16_t> v;
  for (size_t i = 0; i < kLarge + 1000; ++i)
    v.push_back(static_cast<uint16_t>(i * 7));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % kHugePage, 0u);
  const SampleVector<uint16_t> copy = v;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.data()) % kHugePage, 0u);
  v.resize(100);
  v.shrink_to_fit();
  ASSERT_LT(v.capacity(), kLarge);
  for (size_t i = 0; i < v.size(); ++i)
    ASSERT_EQ(v[i], static_cast<uint16_t>(i * 7)) << i;
  ASSERT_EQ(copy.size(), kLarge + 1000);
  for (size_t i = 0; i < copy.size(); ++i)
    ASSERT_EQ(copy[i], static_cast<uint16_t>(i * 7)) << i;
}

}  // namespace
}  // namespace quorv
