/*
 * Tests the JPEG codec end to end. Synthetic or fixture images go through encode_jpeg or
 * encode_jpeg_sequential and back through decode_jpeg, and the results are compared by size,
 * layout, depth, average pixel error and ICC bytes. Two small scanners count or locate
 * 0xFF-prefixed marker bytes in the encoded stream. With them the tests check the strip structure
 * and patch header or ICC fields in place. Other cases check that truncated or altered streams are
 * refused with a message, while a missing end marker or an inconsistent profile is tolerated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"
#include "imaging/jpeg_writer.hpp"

namespace quorv {
namespace {

using namespace codec_test;

TEST(JpegCodec, GreyAndRgbRoundTripCloselyAndKeepTheirLayout) {
  for (Layout layout : {Layout::Gray, Layout::Rgb}) {
    SCOPED_TRACE(layout_name(layout));
    // 97 by 61 is not a multiple of 8 in either direction, so the right and bottom edges fall in
    // partial MCUs.
    const Image src = photo(97, 61, layout);
    auto jpg = encode_jpeg(src, 95);
    ASSERT_TRUE(jpg.ok()) << jpg.error();
    auto back = decode_jpeg(*jpg);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->layout, layout);
    EXPECT_EQ(back->depth, 8);
    ASSERT_EQ(back->width, src.width);
    ASSERT_EQ(back->height, src.height);
    // Noise in the chroma planes is lost to 4:2:0; swapped or shifted channels would be far off.
    EXPECT_LT(mean_abs_diff(src, *back), 6.0);
  }
}

// Counts positions where a 0xFF byte is followed by a code in [first, last]. JPEG stuffs each 0xFF
// in entropy data with a 0x00, so data bytes never match the marker ranges asked for here.
// Stopping at i + 1 < size keeps the read in range, so a lone trailing 0xFF is not counted.
size_t count_markers(const std::vector<uint8_t>& jpg, uint8_t first, uint8_t last) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    n += jpg[i] == 0xff && jpg[i + 1] >= first && jpg[i + 1] <= last;
  return n;
}

// Tall pictures are encoded in strips joined by restart markers; the decoder must see the
// same picture as from one sequential pass: same size, layout, profile and every pixel.
TEST(JpegCodec, StripsDecodeToTheSamePixelsAsOneSequentialPass) {
  struct Case {
    uint32_t w, h;
    Layout layout;
    uint8_t depth;
    // Number of strips the encoder is expected to cut this height into.
    size_t strips;
  };
  const Case cases[] = {
      {333, 777, Layout::Rgb, 8, 4},                 // neither side a multiple of the MCU
      {64, kJpegStripRows * 2, Layout::Rgba, 8, 2},  // strips end exactly at the bottom
      {97, 2100, Layout::Gray, 8, 9},                // grey: 8-row MCUs, RST0..7 wrap around
      {50, 300, Layout::GrayAlpha, 16, 2},           // converted rows
      {40, kJpegStripRows, Layout::Rgb, 8, 1},       // one strip: the sequential pass itself
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                             layout_name(c.layout) + " " + std::to_string(c.depth);
    SCOPED_TRACE(what);
    Image src = photo(c.w, c.h, c.layout, c.depth);
    // Only the RGB cases carry a profile, so for the others the ICC check below compares two empty
    // vectors.
    if (c.layout == Layout::Rgb) {
      src.icc = read_bytes(fixture("srgb.icc"));
    }
    auto strips = encode_jpeg(src, 92);
    auto whole = encode_jpeg_sequential(src, 92);
    ASSERT_TRUE(strips.ok()) << strips.error();
    ASSERT_TRUE(whole.ok()) << whole.error();
    // n strips are joined by n - 1 restart markers, and the range 0xD0..0xD7 counts every restart
    // code whatever its index. For example, the 9-strip grey case expects 8.
    EXPECT_EQ(count_markers(*strips, 0xd0, 0xd7), c.strips - 1);
    EXPECT_EQ(count_markers(*strips, 0xdd, 0xdd), c.strips > 1 ? 1u : 0u);  // DRI
    EXPECT_EQ(count_markers(*strips, 0xd8, 0xd8), 1u);                      // one SOI
    if (c.strips == 1) {
      // With a single strip the two encoders must produce identical bytes, not merely equal
      // pixels.
      EXPECT_EQ(*strips, *whole);
    }

    auto a = decode_jpeg(*strips);
    auto b = decode_jpeg(*whole);
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(a->width, c.w);
    EXPECT_EQ(a->height, c.h);
    EXPECT_EQ(a->icc, src.icc);
    // Both decodes are compared with each other rather than with the source, so lossy error
    // cancels out and any difference comes from the strip joins.
    EXPECT_TRUE(same_pixels(*a, *b));
  }
}

TEST(JpegCodec, QualityScalesTheTables) {
  const Image src = photo(160, 120, Layout::Rgb);
  auto low = encode_jpeg(src, 10);
  auto high = encode_jpeg(src, 100);
  ASSERT_TRUE(low.ok() && high.ok());
  // The quality-10 file must be less than half the size of the quality-100 file.
  EXPECT_LT(low->size() * 2, high->size());
  auto low_img = decode_jpeg(*low);
  auto high_img = decode_jpeg(*high);
  ASSERT_TRUE(low_img.ok() && high_img.ok());
  EXPECT_LT(mean_abs_diff(src, *high_img), mean_abs_diff(src, *low_img));
  // Out-of-range qualities are clamped, not passed on.
  EXPECT_EQ(*encode_jpeg(src, 0), *encode_jpeg(src, 1));
  EXPECT_EQ(*encode_jpeg(src, 150), *high);
}

TEST(JpegCodec, EncodesOtherLayoutsByDroppingAlphaAndReducingDepth) {
  struct Case {
    Layout layout;
    uint8_t depth;
    // Layout the decoded JPEG should report once alpha is dropped.
    Layout expected;
  };
  for (const Case& c :
       {Case{Layout::Rgba, 8, Layout::Rgb}, Case{Layout::Rgba, 16, Layout::Rgb},
        Case{Layout::GrayAlpha, 8, Layout::Gray}, Case{Layout::Rgb, 16, Layout::Rgb}}) {
    SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + std::to_string(c.depth));
    // Colour (10, 200, 30) behind an alpha of zero: the colour is what JPEG keeps.
    Image src = Image::blank(32, 16, c.layout, c.depth);
    const unsigned ch = src.channels();
    const uint32_t colour[3] = {10, 200, 30};
    for (size_t p = 0; p < size_t{32} * 16; ++p) {
      for (unsigned k = 0; k < ch; ++k) {
        const bool alpha = has_alpha(c.layout) && k == ch - 1;
        // The alpha channel is the last one and is set to 0. The colour channels take 10, 200 and
        // 30.
        const uint32_t v8 = alpha ? 0 : colour[k];
        if (c.depth == 16) {
          // Scaling by 257 maps 8-bit v onto the 16-bit range exactly. For example, 200 becomes
          // 51400, which should come back near 200 after depth reduction, as the check at the end
          // expects.
          src.px16[p * ch + k] = static_cast<uint16_t>(v8 * 257);
        } else {
          src.px8[p * ch + k] = static_cast<uint8_t>(v8);
        }
      }
    }
    auto jpg = encode_jpeg(src, 95);
    ASSERT_TRUE(jpg.ok()) << jpg.error();
    auto back = decode_jpeg(*jpg);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->layout, c.expected);
    for (unsigned k = 0; k < back->channels(); ++k) {
      // An interior pixel, away from block edges. The tolerance of 3 covers quantisation loss. For
      // a grey result only channel 0 is compared, against 10.
      EXPECT_NEAR(sample(*back, 5, 5, k), colour[k], 3) << k;
    }
  }
}

TEST(JpegCodec, ConvertsAdobeCmykToRgb) {
  auto im = decode_jpeg(read_bytes(fixture("cmyk.jpg")));
  ASSERT_TRUE(im.ok()) << im.error();
  ASSERT_EQ(im->layout, Layout::Rgb);
  // Left half pure cyan ink, right half 50 % black ink.
  const uint32_t cyan[3] = {0, 255, 255}, grey[3] = {127, 127, 127};
  for (unsigned k = 0; k < 3; ++k) {
    // One sample in each half of row 8. The tolerance of 4 allows for JPEG loss and the
    // CMYK-to-RGB rounding.
    EXPECT_NEAR(sample(*im, 4, 8, k), cyan[k], 4) << k;
    EXPECT_NEAR(sample(*im, 27, 8, k), grey[k], 4) << k;
  }
}

// The offset of the first marker `code` (0xFFxx) in a JPEG stream.
size_t find_marker(const std::vector<uint8_t>& jpg, uint8_t code) {
  for (size_t i = 0; i + 1 < jpg.size(); ++i) {
    if (jpg[i] == 0xff && jpg[i + 1] == code) return i;
  }
  // Returns 0 when the marker is absent. Callers treat 0 as not found, which is safe because a
  // valid stream holds SOI at offset 0.
  return 0;
}

TEST(JpegCodec, RefusesAnImageOverTheLimitFromItsHeader) {
  auto jpg = encode_jpeg(photo(16, 16, Layout::Rgb), 80);
  ASSERT_TRUE(jpg.ok());
  const size_t sof = find_marker(*jpg, 0xc0);
  ASSERT_GT(sof, 0u);
  // SOF0: marker, length (2), precision (1), height (2), width (2).
  for (size_t at : {sof + 5, sof + 7}) {
    (*jpg)[at] = 0xfd;  // 65000
    (*jpg)[at + 1] = 0xe8;
  }
  auto im = decode_jpeg(*jpg);
  ASSERT_FALSE(im.ok());
  // The error must name the limit, showing the refusal came from the header and not from failing
  // to decode the data.
  EXPECT_NE(im.error().find("decoding limit"), std::string::npos) << im.error();
}

TEST(JpegCodec, DamagedDataFailsWithADescription) {
  auto jpg = encode_jpeg(photo(64, 64, Layout::Rgb), 90);
  ASSERT_TRUE(jpg.ok());
  // 200 bytes is expected to end within the headers, half the file within the entropy data, and
  // the last case removes EOI plus one data byte.
  const DamagedCases cases = {
      {"empty", {}},
      {"another format", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0}},
      {"header only", std::vector<uint8_t>(jpg->begin(), jpg->begin() + 200)},
      {"cut in the middle of the image data",
       std::vector<uint8_t>(jpg->begin(), jpg->begin() + static_cast<long>(jpg->size() / 2))},
      {"missing the end marker and the last data byte",
       std::vector<uint8_t>(jpg->begin(), jpg->end() - 3)},
  };
  expect_all_refused(decode_jpeg, cases);
}

TEST(JpegCodec, AFileLackingOnlyItsEndMarkerDecodesCompletely) {
  auto jpg = encode_jpeg(photo(333, 217, Layout::Rgb), 90);
  ASSERT_TRUE(jpg.ok());
  auto whole = decode_jpeg(*jpg);
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ((*jpg)[jpg->size() - 2], 0xff);
  ASSERT_EQ((*jpg)[jpg->size() - 1], 0xd9);
  // Removes only the EOI marker (0xFF 0xD9). Unlike the three-byte cut above, every pixel must
  // still decode.
  auto cut = decode_jpeg(std::vector<uint8_t>(jpg->begin(), jpg->end() - 2));
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_TRUE(same_pixels(*whole, *cut));
}

TEST(JpegCodec, CarriesTheIccProfileThroughDecodeAndEncode) {
  const auto profile = read_bytes(fixture("srgb.icc"));
  auto im = decode_jpeg(read_bytes(fixture("icc.jpg")));
  ASSERT_TRUE(im.ok()) << im.error();
  EXPECT_EQ(im->icc, profile);
  auto jpg = encode_jpeg(*im, 90);
  ASSERT_TRUE(jpg.ok());
  auto again = decode_jpeg(*jpg);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->icc, profile);
}

std::vector<size_t> icc_marker_offsets(const std::vector<uint8_t>& jpg) {
  std::vector<size_t> at;
  // Each APP2 marker (0xFFE2) has 2 length bytes, then the 12-byte "ICC_PROFILE" identifier with
  // its NUL at i+4, then the part number and count. i + 16 < size keeps all 12 compared bytes in
  // range.
  for (size_t i = 0; i + 16 < jpg.size(); ++i) {
    if (jpg[i] == 0xff && jpg[i + 1] == 0xe2 && std::memcmp(&jpg[i + 4], "ICC_PROFILE", 12) == 0) {
      at.push_back(i);
    }
  }
  return at;
}

TEST(JpegCodec, AssemblesAProfileSpreadOverSeveralMarkers) {
  Image src = photo(32, 32, Layout::Rgb);
  // One APP2 payload can hold 65535 - 2 - 14 = 65519 profile bytes, so 200000 bytes need 4 markers
  // (3 × 65519 = 196557 is too few).
  src.icc.resize(200000);
  for (size_t i = 0; i < src.icc.size(); ++i)
    src.icc[i] = static_cast<uint8_t>(noise(uint32_t(i), 1, 2));
  // Bytes 16 to 19 of an ICC header hold the data colour space, so the random profile claims RGB
  // to match the picture.
  std::memcpy(&src.icc[16], "RGB ", 4);  // an RGB profile, as far as the header goes
  auto jpg = encode_jpeg(src, 90);
  ASSERT_TRUE(jpg.ok()) << jpg.error();
  const auto markers = icc_marker_offsets(*jpg);
  ASSERT_EQ(markers.size(), 4u);
  auto back = decode_jpeg(*jpg);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->icc, src.icc);

  // A repeated part number makes the profile unusable; the picture still decodes.
  std::vector<uint8_t> repeated = *jpg;
  // Offset +16 from the marker is the 1-based part number, so two markers now claim part 2.
  repeated[markers[2] + 4 + 12] = 2;  // the third part claims to be the second
  auto dropped = decode_jpeg(repeated);
  ASSERT_TRUE(dropped.ok()) << dropped.error();
  EXPECT_TRUE(dropped->icc.empty());
  // So does a part count that disagrees between markers.
  std::vector<uint8_t> miscounted = *jpg;
  // Offset +17 is the part count, so this marker says 5 while the others say 4.
  miscounted[markers[1] + 4 + 13] = 5;
  auto dropped2 = decode_jpeg(miscounted);
  ASSERT_TRUE(dropped2.ok());
  EXPECT_TRUE(dropped2->icc.empty());
}

}  // namespace
}  // namespace quorv
