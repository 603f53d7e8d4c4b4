// The view's copy of a picture file: its size, format and alpha, and the files it refuses
// without reading them whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"
#include "imaging/display_picture.hpp"

namespace quorv {
namespace {

using namespace codec_test;
namespace fs = std::filesystem;

// Writes each test picture into the fixture's temporary directory, choosing the encoder by
// extension: JPEG at quality 95, lossless WebP, or fast PNG for any other name.
class DisplayPictureTest : public ::testing::Test {
 protected:
  fs::path write_picture(const std::string& name, const Image& image) {
    const fs::path p = dir_.path() / name;
    auto bytes = name.ends_with(".jpg")    ? encode_jpeg(image, 95)
                 : name.ends_with(".webp") ? encode_webp_lossless(image)
                                           : encode_png(image, PngCompression::Fast);
    EXPECT_TRUE(bytes.ok());
    write_bytes(p, *bytes);
    return p;
  }
  testing::TempDir dir_;
};

Image decoded_as(const DisplayPicture& d) {
  // Display pictures here are PNG or JPEG, so anything not labelled PNG is read as JPEG. A failed
  // decode is recorded and an empty Image is returned.
  auto image = d.content_type == "image/png" ? decode_png(d.bytes) : decode_jpeg(d.bytes);
  EXPECT_TRUE(image.ok());
  return image.ok() ? std::move(*image) : Image{};
}

TEST_F(DisplayPictureTest, FitsTheBoxKeepingAspectAndFullSize) {
  struct Case {
    const char* name;
    uint32_t w, h;
    Layout layout;
    uint8_t depth;
    uint32_t box;
    uint32_t want_w, want_h;
    const char* type;
  };
  // box bounds the longer side: 640 x 480 in 200 becomes 200 x 150, and 400 x 100 in 100 becomes
  // 100 x 25. full_width and full_height keep the source size, and every output here is 8-bit.
  const Case cases[] = {
      // Opaque pictures become JPEGs, whatever their file's format.
      {"wide.jpg", 640, 480, Layout::Rgb, 8, 200, 200, 150, "image/jpeg"},
      {"tall.png", 300, 900, Layout::Rgb, 8, 300, 100, 300, "image/jpeg"},
      {"grey16.png", 400, 100, Layout::Gray, 16, 100, 100, 25, "image/jpeg"},
      // Alpha is kept: a PNG, 8 bits per channel.
      {"cutout.png", 500, 250, Layout::Rgba, 8, 100, 100, 50, "image/png"},
      {"cutout16.png", 250, 500, Layout::Rgba, 16, 100, 50, 100, "image/png"},
      {"cutout.webp", 320, 320, Layout::Rgba, 8, 64, 64, 64, "image/png"},
      // Within the box: the picture's own size.
      {"small.png", 120, 80, Layout::Rgba, 8, 2048, 120, 80, "image/png"},
      {"small.jpg", 120, 80, Layout::Rgb, 8, 120, 120, 80, "image/jpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = write_picture(c.name, photo(c.w, c.h, c.layout, c.depth));
    auto d = make_display_picture(p, c.box);
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->content_type, c.type);
    EXPECT_EQ(d->full_width, c.w);
    EXPECT_EQ(d->full_height, c.h);
    EXPECT_EQ(d->width, c.want_w);
    EXPECT_EQ(d->height, c.want_h);
    const Image shown = decoded_as(*d);
    EXPECT_EQ(shown.width, c.want_w);
    EXPECT_EQ(shown.height, c.want_h);
    EXPECT_EQ(shown.depth, 8);
    // Alpha in the source decides alpha in the display copy, matching the PNG or JPEG type in the
    // table.
    EXPECT_EQ(has_alpha(shown.layout), has_alpha(c.layout));
  }
}

TEST_F(DisplayPictureTest, KeepsTransparencyWhereThePictureHasIt) {
  // Left half fully transparent, right half opaque red: after scaling, the left stays clear.
  Image im = Image::blank(400, 200, Layout::Rgba, 8);
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 200; x < 400; ++x) {
      uint8_t* px = &im.px8[(size_t{y} * 400 + x) * 4];
      px[0] = 255;
      px[3] = 255;
    }
  }
  // 400 x 200 into a box of 100 becomes 100 x 50, so (5, 25) lies in the clear left half and (95,
  // 25) in the red right half.
  auto d = make_display_picture(write_picture("half.png", im), 100);
  ASSERT_TRUE(d.ok()) << d.error();
  const Image shown = decoded_as(*d);
  ASSERT_EQ(shown.layout, Layout::Rgba);
  ASSERT_EQ(shown.width, 100u);
  auto alpha = [&](uint32_t x, uint32_t y) { return shown.px8[(size_t{y} * 100 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(5, 25), 0);
  EXPECT_EQ(alpha(95, 25), 255);
}

TEST_F(DisplayPictureTest, AnUprightPictureOfARotatedJpeg) {
  // orient_6 is stored landscape and shown portrait: both sizes are the shown ones.
  auto full = decode_image_file(fixture("orient_6.jpg"));
  ASSERT_TRUE(full.ok());
  // A box of 4 forces scaling. The full sizes must be the upright ones from decode_image_file, and
  // the scaled copy must keep the same landscape or portrait shape.
  auto d = make_display_picture(fixture("orient_6.jpg"), 4);
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->full_width, full->width);
  EXPECT_EQ(d->full_height, full->height);
  EXPECT_EQ(d->width > d->height, full->width > full->height);
}

TEST_F(DisplayPictureTest, RefusedFilesGiveTheDecodersTextWithoutBeingReadWhole) {
  // A sparse terabyte of zeros could never be read: only a refusal by its head answers.
  for (const char* ext : {"png", "jpg", "webp"}) {
    SCOPED_TRACE(ext);
    const fs::path small = dir_.path() / (std::string("small.") + ext);
    const fs::path big = dir_.path() / (std::string("big.") + ext);
    // resize_file extends each empty file with zero bytes: 4096 for the reference and 2^40 for the
    // big one.
    std::ofstream(small, std::ios::binary).close();
    fs::resize_file(small, 4096);
    std::ofstream(big, std::ios::binary).close();
    fs::resize_file(big, uint64_t{1} << 40);
    auto expected = decode_image_file(small);
    ASSERT_FALSE(expected.ok());
    auto got = make_display_picture(big, 2048);
    ASSERT_FALSE(got.ok());
    // The big file's error text must match the small file's exactly.
    EXPECT_EQ(got.error(), expected.error());
    // Each terabyte file is removed before the next extension runs, so at most one exists at a
    // time.
    fs::remove(big);
  }
  const fs::path gif = dir_.path() / "a.gif";
  // Only the six-byte GIF signature: an unsupported format whose error must match
  // decode_image_file's.
  write_bytes(gif, {'G', 'I', 'F', '8', '9', 'a'});
  auto unsupported = make_display_picture(gif, 2048);
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(unsupported.error(), decode_image_file(gif).error());
  auto missing = make_display_picture(dir_.path() / "none.png", 2048);
  ASSERT_FALSE(missing.ok());
  // A missing file fails at opening, with a message that starts with this prefix.
  EXPECT_TRUE(missing.error().starts_with("Failed to open image")) << missing.error();
}

}  // namespace
}  // namespace quorv
