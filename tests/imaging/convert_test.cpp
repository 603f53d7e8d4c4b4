/*
 * Checks conversion of each layout and depth to 8-bit RGBA, RGB and grey. 16-bit samples become (v
 * + 128) / 257, grey fills three channels and a missing alpha becomes 255. Colour becomes grey by
 * weighted luma, and an ICC profile follows only when the colour model stays the same.
 */
#include "imaging/convert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pixel_fixtures.hpp"

namespace quorv {
namespace {

using test::layout_name;
using test::make_image;
using test::same_pixels;
using test::sample;

// One pixel per case; the 16-bit samples sit on the edges of the (v + 128) / 257 steps.
struct ConvertCase {
  Layout layout;
  uint8_t depth;
  std::vector<uint32_t> px;
  std::vector<uint32_t> rgba;  // expected 8-bit RGBA reading
};

// 129 gives 257 / 257 = 1 while 127 gives 0, and 386 gives 2. 65406 gives 254 but 65407 reaches
// 255. 32896 gives 128, and 642 gives 770 / 257, just under 3, so 2.
const ConvertCase kCases[] = {
    {Layout::Gray, 8, {77}, {77, 77, 77, 255}},
    {Layout::GrayAlpha, 8, {77, 3}, {77, 77, 77, 3}},
    {Layout::Rgb, 8, {1, 2, 3}, {1, 2, 3, 255}},
    {Layout::Rgba, 8, {1, 2, 3, 0}, {1, 2, 3, 0}},  // colour under alpha 0 is kept
    {Layout::Gray, 16, {129}, {1, 1, 1, 255}},      // the first value that reads as 1
    {Layout::GrayAlpha, 16, {127, 65535}, {0, 0, 0, 255}},
    {Layout::Rgb, 16, {385, 386, 65407}, {1, 2, 255, 255}},
    {Layout::Rgba, 16, {65406, 0, 32896, 642}, {254, 0, 128, 2}},
};

TEST(ConvertTest, ReadsEveryLayoutByTheStandardRules) {
  for (const ConvertCase& c : kCases) {
    SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + std::to_string(c.depth));
    const Image src = make_image(3, 2, c.layout, c.depth,
                                 [&](uint32_t, uint32_t, unsigned ch) { return c.px[ch]; });
    const Image rgba = to_rgba8(src);
    const Image rgb = to_rgb8(src);
    ASSERT_EQ(rgba.layout, Layout::Rgba);
    ASSERT_EQ(rgb.layout, Layout::Rgb);
    ASSERT_EQ(rgba.depth, 8);
    ASSERT_EQ(rgb.depth, 8);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 3; ++x)
        for (unsigned ch = 0; ch < 4; ++ch) {
          EXPECT_EQ(sample(rgba, x, y, ch), c.rgba[ch]) << ch;
          if (ch < 3) {
            // The RGB result must equal the first three channels of the RGBA reading, so alpha is
            // dropped, not blended.
            EXPECT_EQ(sample(rgb, x, y, ch), c.rgba[ch]) << ch;
          }
        }
  }
}

TEST(ConvertTest, GreyKeepsItsValueAndColourBecomesLuma) {
  const Image grey = make_image(2, 1, Layout::GrayAlpha, 16, [](uint32_t x, uint32_t, unsigned c) {
    return c == 0 ? (x == 0 ? 65535u : 385u) : 0u;
  });
  const Image g = to_gray8(grey);
  ASSERT_EQ(g.layout, Layout::Gray);
  // Grey is reduced like any 16-bit sample, and its alpha is dropped.
  EXPECT_EQ(g.px8, (std::vector<uint8_t>{255, 1}));

  // Pure red, green and blue give 54, 182 and 18, so green weighs most. Equal channels keep their
  // value, and the source alpha 0 does not affect the grey.
  const struct {
    uint32_t r, g, b, want;
  } colours[] = {{0, 0, 0, 0},    {255, 255, 255, 255}, {90, 90, 90, 90},
                 {255, 0, 0, 54}, {0, 255, 0, 182},     {0, 0, 255, 18}};
  for (const auto& c : colours) {
    const Image src = make_image(1, 1, Layout::Rgba, 8, [&](uint32_t, uint32_t, unsigned ch) {
      const uint32_t v[] = {c.r, c.g, c.b, 0};
      return v[ch];
    });
    EXPECT_EQ(to_gray8(src).px8[0], c.want) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(ConvertTest, SameLayoutIsACopyAndProfilesFollowTheColourModel) {
  Image rgb = make_image(4, 3, Layout::Rgb, 8,
                         [](uint32_t x, uint32_t y, unsigned c) { return x * 40 + y * 7 + c; });
  rgb.icc = {9, 9};
  EXPECT_TRUE(same_pixels(to_rgb8(rgb), rgb));
  EXPECT_EQ(to_rgba8(rgb).icc, rgb.icc);
  EXPECT_TRUE(to_gray8(rgb).icc.empty()) << "a colour profile does not describe grey pixels";

  Image moved_from = rgb;
  const uint8_t* pixels = moved_from.px8.data();
  // Passing an RGB image as an rvalue must hand over its pixel buffer instead of copying it.
  EXPECT_EQ(to_rgb8(std::move(moved_from)).px8.data(), pixels) << "already RGB: no copy";

  Image grey = Image::blank(2, 2, Layout::Gray, 8);
  grey.icc = {7};
  EXPECT_TRUE(to_rgb8(grey).icc.empty()) << "a grey profile does not describe colour pixels";
  EXPECT_EQ(to_gray8(grey).icc, grey.icc);
}

}  // namespace
}  // namespace quorv
