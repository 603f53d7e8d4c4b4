/*
 * Checks the WebP lossless writer and the WebP reader as a pair: each pixel test encodes with
 * encode_webp_lossless, decodes with decode_webp and compares samples exactly. Efforts come from
 * webp_effort_for, and a call without an effort is shown to use the effort for the picture's own
 * size. Colour under fully transparent pixels is cleared unless the effort's exact flag is set.
 * Grey and 16-bit input come back as 8-bit colour, and an ICC profile survives a round trip.
 * Oversized, damaged and unrepresentable pictures must be refused with an error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"

namespace quorv {
namespace {

using namespace codec_test;

TEST(WebpCodec, LosslessRoundTripKeepsEveryVisiblePixelExactly) {
  // The writer's efforts for small and large pictures, the ends of the range they were chosen
  // from, and both treatments of the colour under fully transparent pixels.
  const std::vector<WebpEffort> efforts = {webp_effort_for(53, 31),  webp_effort_for(4000, 3000),
                                           {0, 0.0f, false, false},  {1, 20.0f, true, true},
                                           {4, 80.0f, false, false}, {4, 80.0f}};
  // An immediately invoked lambda builds the cross product of the two layouts and the six efforts,
  // twelve cases in all, so one loop body covers them; the structured binding splits each pair.
  for (const auto& [layout, effort] : [&] {
         std::vector<std::pair<Layout, WebpEffort>> cases;
         for (Layout l : {Layout::Rgb, Layout::Rgba})
           for (const WebpEffort& e : efforts)
             cases.emplace_back(l, e);
         return cases;
       }()) {
    SCOPED_TRACE(::testing::Message()
                 << layout_name(layout) << ", method " << effort.method << ", quality "
                 << effort.quality << ", exact " << effort.exact);
    Image src = full_range(53, 31, layout, 8);
    // Byte strides of 4 * 3 and 4 * 7 touch every third pixel from pixel 0 and every seventh from
    // pixel 1. The alpha-1 loop runs second, so a pixel in both sets, such as pixel 15, ends at
    // alpha 1 and must keep its colour.
    if (layout == Layout::Rgba) {
      // Some pixels fully transparent, some barely visible (alpha 1).
      for (size_t p = 0; p < src.px8.size(); p += 4 * 3)
        src.px8[p + 3] = 0;
      for (size_t p = 4; p < src.px8.size(); p += 4 * 7)
        src.px8[p + 3] = 1;
    }
    auto webp = encode_webp_lossless(src, effort);
    ASSERT_TRUE(webp.ok()) << webp.error();
    auto back = decode_webp(*webp);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->layout, layout);
    ASSERT_EQ(back->width, src.width);
    ASSERT_EQ(back->height, src.height);
    const unsigned ch = src.channels();
    for (size_t p = 0; p < src.px8.size(); p += ch) {
      // The colour under alpha 0 is kept only when asked for, else it is black; alpha always.
      const bool cleared = layout == Layout::Rgba && src.px8[p + 3] == 0 && !effort.exact;
      for (unsigned c = 0; c < ch; ++c)
        ASSERT_EQ(back->px8[p + c], cleared && c < 3 ? 0 : src.px8[p + c]) << p / ch << " c " << c;
    }
  }
}

TEST(WebpCodec, TheWrittenCutOutCarriesNoColourUnderFullTransparency) {
  // A cut-out whose right half is fully transparent over noise: by default the noise is not
  // stored, so the file is far smaller than one that keeps it, with the same visible pixels.
  Image src = full_range(96, 64, Layout::Rgba, 8);
  for (uint32_t y = 0; y < src.height; ++y)
    for (uint32_t x = 0; x < src.width; ++x) {
      uint8_t* p = src.px8.data() + (size_t{y} * src.width + x) * 4;
      if (x < src.width / 2) {
        p[0] = static_cast<uint8_t>(x * 2), p[1] = static_cast<uint8_t>(y * 3), p[2] = 90;
        p[3] = 255;
      } else {
        p[3] = 0;
      }
    }
  auto dropped = encode_webp_lossless(src);
  // The designated initialiser sets only exact and leaves the other WebpEffort fields at their
  // defaults.
  auto kept = encode_webp_lossless(src, {.exact = true});
  ASSERT_TRUE(dropped.ok() && kept.ok());
  EXPECT_LT(dropped->size() * 2, kept->size());
  auto back = decode_webp(*dropped);
  ASSERT_TRUE(back.ok()) << back.error();
  // Alpha must match everywhere, but colour is compared only where alpha is non-zero, since the
  // default encoding does not keep the colour under alpha 0.
  for (size_t p = 0; p < src.px8.size(); p += 4) {
    ASSERT_EQ(back->px8[p + 3], src.px8[p + 3]) << p / 4;
    if (src.px8[p + 3] == 0) continue;
    for (unsigned c = 0; c < 3; ++c)
      ASSERT_EQ(back->px8[p + c], src.px8[p + c]) << p / 4;
  }
}

TEST(WebpCodec, TheWritersEffortFollowsThePictureSize) {
  // Up to 2600 tiles of 16 x 16 pixels a photograph needs method 4's fine tiles to stay near
  // Pillow's default size; above, method 1 is close enough and twice as fast.
  struct Case {
    uint32_t width, height;
    int method;
  };
  // The table straddles one boundary. 815 x 816 is 665,040 pixels, just under 2600 tiles of 256
  // pixels (665,600), and keeps method 4. 816 x 816 is 665,856 pixels and gets method 1. 16383 x
  // 40 keeps method 4 despite its long side.
  for (const Case& c :
       {Case{1, 1, 4}, Case{451, 300, 4}, Case{512, 512, 4}, Case{741, 500, 4}, Case{815, 816, 4},
        Case{16383, 40, 4}, Case{816, 816, 1}, Case{1000, 872, 1}, Case{1920, 1280, 1},
        Case{4000, 3000, 1}, Case{7680, 3200, 1}, Case{16383, 16383, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const WebpEffort effort = webp_effort_for(c.width, c.height);
    EXPECT_EQ(effort.method, c.method);
    // Only the method varies: quality is 26 and both flags are off at every size listed.
    EXPECT_EQ(effort.quality, 26.0f);
    EXPECT_FALSE(effort.exact);
    EXPECT_FALSE(effort.second_thread);
  }
}

TEST(WebpCodec, TheWriterEncodesAtTheEffortForTheImageSize) {
  // A small picture is written at the small pictures' effort, not at the large ones'.
  Image src = photo(96, 64, Layout::Rgba);
  // Starting at byte 3 with a 20-byte stride sets alpha 0 on every fifth pixel, so the
  // colour-clearing path runs too.
  for (size_t p = 3; p < src.px8.size(); p += 4 * 5)
    src.px8[p] = 0;
  auto written = encode_webp_lossless(src);
  auto small = encode_webp_lossless(src, webp_effort_for(src.width, src.height));
  auto large = encode_webp_lossless(src, webp_effort_for(4000, 3000));
  ASSERT_TRUE(written.ok() && small.ok() && large.ok());
  // Equal bytes show that the default call picks the small-picture effort and that output repeats
  // for the same effort. Unequal bytes show that the large-picture effort changes the output for
  // this image.
  EXPECT_EQ(*written, *small);
  EXPECT_NE(*written, *large);
}

TEST(WebpCodec, EncodesGreyAndSixteenBitImagesAsEightBitColour) {
  struct Case {
    Layout layout;
    uint8_t depth;
    Layout expected;
  };
  for (const Case& c :
       {Case{Layout::Gray, 8, Layout::Rgb}, Case{Layout::GrayAlpha, 8, Layout::Rgba},
        Case{Layout::Rgba, 16, Layout::Rgba}}) {
    SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + std::to_string(c.depth));
    const Image src = full_range(9, 7, c.layout, c.depth);
    auto webp = encode_webp_lossless(src);
    ASSERT_TRUE(webp.ok()) << webp.error();
    auto back = decode_webp(*webp);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->layout, c.expected);
    for (uint32_t y = 0; y < 7; ++y) {
      for (uint32_t x = 0; x < 9; ++x) {
        for (unsigned k = 0; k < back->channels(); ++k) {
          const bool alpha = has_alpha(c.expected) && k == back->channels() - 1;
          // Picks the source channel for each output channel. Alpha comes from the source's last
          // channel. A grey source (one or two channels) feeds all three colour channels from
          // channel 0, and colour keeps its index. For GrayAlpha, output channel 2 reads source 0
          // and channel 3 reads source 1.
          const unsigned from = alpha ? src.channels() - 1 : (src.channels() <= 2 ? 0 : k);
          const uint32_t v = sample(src, x, y, from);
          const uint32_t want = c.depth == 16 ? to8(static_cast<uint16_t>(v)) : v;
          ASSERT_EQ(sample(*back, x, y, k), want) << x << "," << y << " c " << k;
        }
      }
    }
  }
}

TEST(WebpCodec, AnimationGivesItsFirstFrame) {
  auto im = decode_webp(read_bytes(fixture("anim.webp")));
  ASSERT_TRUE(im.ok()) << im.error();
  ASSERT_EQ(im->width, 6u);
  ASSERT_EQ(im->height, 4u);
  EXPECT_EQ(sample(*im, 3, 2, 0), 255u);
  EXPECT_EQ(sample(*im, 3, 2, 2), 0u);
}

TEST(WebpCodec, RefusesAnImageOverTheLimitFromItsHeader) {
  auto webp = encode_webp_lossless(photo(8, 8, Layout::Rgb));
  ASSERT_TRUE(webp.ok());
  // A lossless file starts with the 12-byte RIFF header, then the chunk tag "VP8L" at byte 12, its
  // 4-byte size at 16 and the signature byte at 20. The packed header therefore begins at byte 21.
  ASSERT_EQ(std::memcmp(webp->data() + 12, "VP8L", 4), 0);
  // VP8L header after the signature byte 0x2f: 14 bits width - 1, 14 bits height - 1, alpha,
  // version. 16384 x 16384 RGB is 768 MiB.
  const uint32_t bits = 16383u | 16383u << 14;
  for (int i = 0; i < 4; ++i)
    (*webp)[21 + i] = static_cast<uint8_t>(bits >> (8 * i));
  auto im = decode_webp(*webp);
  ASSERT_FALSE(im.ok());
  EXPECT_NE(im.error().find("decoding limit"), std::string::npos) << im.error();
}

TEST(WebpCodec, DamagedDataFailsWithADescription) {
  auto webp = encode_webp_lossless(photo(64, 48, Layout::Rgba));
  ASSERT_TRUE(webp.ok());
  std::vector<uint8_t> scrambled = *webp;
  // Flipping every third byte from byte 40 leaves the RIFF, chunk and VP8L headers untouched. Only
  // the bitstream is damaged, and the header still gives 64 x 48.
  for (size_t i = 40; i < scrambled.size(); i += 3)
    scrambled[i] ^= 0xa5;
  const DamagedCases cases = {
      {"empty", {}},
      {"RIFF header only", std::vector<uint8_t>(webp->begin(), webp->begin() + 12)},
      {"cut in the middle",
       std::vector<uint8_t>(webp->begin(), webp->begin() + static_cast<long>(webp->size() / 2))},
      {"scrambled bitstream", scrambled},
  };
  expect_all_refused(decode_webp, cases);
}

TEST(WebpCodec, CarriesTheIccProfileThroughDecodeAndEncode) {
  const auto profile = read_bytes(fixture("srgb.icc"));
  auto im = decode_webp(read_bytes(fixture("icc.webp")));
  ASSERT_TRUE(im.ok()) << im.error();
  EXPECT_EQ(im->icc, profile);
  // Re-encoding must write the profile back, so the second decode finds the same bytes and the
  // same pixels.
  auto webp = encode_webp_lossless(*im);
  ASSERT_TRUE(webp.ok()) << webp.error();
  auto again = decode_webp(*webp);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->icc, profile);
  EXPECT_TRUE(same_pixels(*im, *again));
}

TEST(WebpCodec, RefusesSizesTheFormatCannotHold) {
  const Image wide = Image::blank(16384, 1, Layout::Rgb);
  auto webp = encode_webp_lossless(wide);
  ASSERT_FALSE(webp.ok());
  // The writer refuses a side of 16384 and the caller receives exactly this text as the error.
  EXPECT_EQ(webp.error(), "picture has invalid width/height");
}

}  // namespace
}  // namespace quorv
