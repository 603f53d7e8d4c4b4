// Files judged by their head before they are read whole, and JPEGs decoded at a reduced scale
// for a thumbnail box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/exif.hpp"
#include "imaging/resample.hpp"

namespace quorv {
namespace {

using namespace codec_test;
namespace fs = std::filesystem;

// A file of `size` zero bytes that takes no disk space.
fs::path sparse_zeros(const fs::path& path, uint64_t size) {
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);
  return path;
}

// A PNG signature, an IHDR chunk (CRC included) declaring w x h 8-bit RGBA, and the start
// of an IDAT chunk: all a decoder reads before it knows the picture's size.
std::vector<uint8_t> png_head(uint32_t w, uint32_t h) {
  Image tiny = Image::blank(1, 1, Layout::Rgba, 8);
  auto png = encode_png(tiny, PngCompression::Fast);
  EXPECT_TRUE(png.ok());
  std::vector<uint8_t> out(png->begin(), png->begin() + 8 + 25);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, w);
  put(20, h);
  // CRC-32 over the chunk type and data.
  uint32_t crc = 0xffffffffu;
  for (size_t i = 12; i < 29; ++i) {
    crc ^= out[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put(29, ~crc);
  out.insert(out.end(), {0, 0, 0x10, 0, 'I', 'D', 'A', 'T'});
  return out;
}

class HeadCheck : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(HeadCheck, LargeFilesTheDecoderRefusesFailAsSmallOnesDoWithoutBeingRead) {
  // 1 TiB could never be read into memory: only the head check gives the decoder's text.
  // 2 GiB of zeros is the file a user may really pick.
  for (uint64_t size : {uint64_t{2} << 30, uint64_t{1} << 40}) {
    for (const char* ext : {"png", "jpg", "webp"}) {
      SCOPED_TRACE(std::to_string(size) + " " + ext);
      const fs::path small = sparse_zeros(dir_.path() / (std::string("small.") + ext), 4096);
      const fs::path big = sparse_zeros(dir_.path() / (std::string("big.") + ext), size);
      auto expected = decode_image_file(small);
      ASSERT_FALSE(expected.ok());
      auto got = decode_image_file(big);
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), expected.error());
      auto for_box = decode_image_file_for_box(big, 120);
      ASSERT_FALSE(for_box.ok());
      EXPECT_EQ(for_box.error(), expected.error());
      fs::remove(big);
    }
  }
}

TEST_F(HeadCheck, HeaderOverTheDecodingLimitIsRefusedFromTheHead) {
  // 20000 x 20000 RGBA is 1.6 GB of pixels; the rest of the file is a sparse terabyte.
  std::vector<uint8_t> head = png_head(20000, 20000);
  const fs::path small = dir_.path() / "small.png";
  write_bytes(small, head);
  fs::resize_file(small, head.size() + 4096);
  const fs::path big = dir_.path() / "big.png";
  write_bytes(big, head);
  fs::resize_file(big, uint64_t{1} << 40);
  auto expected = decode_image_file(small);
  ASSERT_FALSE(expected.ok());
  EXPECT_NE(expected.error().find("decoding limit"), std::string::npos) << expected.error();
  auto got = decode_image_file(big);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), expected.error());
}

TEST_F(HeadCheck, AcceptableHeadFollowedByMoreThanTheLimitIsNotRead) {
  std::vector<uint8_t> head = png_head(100, 100);
  const fs::path big = dir_.path() / "padded.png";
  write_bytes(big, head);
  fs::resize_file(big, uint64_t{1} << 40);
  auto got = decode_image_file(big);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(
      got.error(),
      "Failed to decode image: the file is larger than the decoding limit of 536870912 bytes");
}

TEST_F(HeadCheck, FilesLargerThanTheHeadStillDecode) {
  // A PNG of about 1.2 MB (noise does not compress) and a JPEG with a large APP marker that
  // pushes its frame header past the head read first.
  Image noisy = Image::blank(640, 640, Layout::Rgb, 8);
  for (size_t i = 0; i < noisy.px8.size(); ++i)
    noisy.px8[i] = static_cast<uint8_t>(noise(static_cast<uint32_t>(i), 7, 1));
  auto png = encode_png(noisy, PngCompression::Fast);
  ASSERT_TRUE(png.ok());
  ASSERT_GT(png->size(), 512u * 1024);
  const fs::path png_path = dir_.path() / "noise.png";
  write_bytes(png_path, *png);

  auto jpeg = encode_jpeg(photo(64, 48, Layout::Rgb), 90);
  ASSERT_TRUE(jpeg.ok());
  std::vector<uint8_t> padded(jpeg->begin(), jpeg->begin() + 2);  // SOI
  for (int k = 0; k < 8; ++k) {  // eight 64 KB APP15 markers: 512 KB before the frame header
    padded.insert(padded.end(), {0xff, 0xef, 0xff, 0xff});
    padded.insert(padded.end(), 0xffff - 2, 0x20);
  }
  padded.insert(padded.end(), jpeg->begin() + 2, jpeg->end());
  const fs::path jpg_path = dir_.path() / "padded.jpg";
  write_bytes(jpg_path, padded);

  auto a = decode_image_file(png_path);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->px8, noisy.px8);
  auto b = decode_image_file(jpg_path);
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->width, 64u);
  auto c = decode_image_file_for_box(jpg_path, 16);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->full_width, 64u);
}

// The thumbnail of the reduced decode next to the one of the full decode.
struct Compared {
  uint32_t w, h;
  double mean_diff;
  int max_diff;
  uint32_t reduced_w, reduced_h, full_w, full_h;
};

Compared compare_thumbnails(const fs::path& path, uint32_t max_size) {
  auto full = decode_image_file(path);
  EXPECT_TRUE(full.ok());
  const Box box = thumbnail_box(full->width, full->height, max_size);
  const Image want = resize_to_fit(*full, box.width, box.height);
  auto reduced = decode_image_file_for_box(path, max_size);
  EXPECT_TRUE(reduced.ok());
  const FittedSize size =
      fitted_size(reduced->full_width, reduced->full_height, box.width, box.height);
  const Image got = resize_exact(reduced->image, size.width, size.height);
  Compared c{
      got.width,           got.height,          0, 0, reduced->image.width, reduced->image.height,
      reduced->full_width, reduced->full_height};
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.layout, want.layout);
  if (got.px8.size() != want.px8.size()) return c;
  double sum = 0;
  for (size_t i = 0; i < got.px8.size(); ++i) {
    const int d = std::abs(int(got.px8[i]) - int(want.px8[i]));
    sum += d;
    c.max_diff = std::max(c.max_diff, d);
  }
  c.mean_diff = sum / static_cast<double>(got.px8.size());
  EXPECT_EQ(reduced->full_width, full->width);
  EXPECT_EQ(reduced->full_height, full->height);
  return c;
}

TEST_F(HeadCheck, ReducedJpegDecodeGivesTheThumbnailOfTheFullDecode) {
  struct Case {
    uint32_t w, h;
    Layout layout;
    uint32_t max_size;
    uint32_t reduced_w, reduced_h;  // the scale chosen: at least twice the box
  } cases[] = {
      {1600, 1200, Layout::Rgb, 120, 400, 300},   // 2/8: 200 x 150 would be under 240 x 180
      {1920, 1080, Layout::Rgb, 120, 240, 135},   // 1/8: the box is 120 x 67
      {1000, 1200, Layout::Gray, 120, 250, 300},  // 2/8, grey, upright
      {641, 479, Layout::Rgb, 120, 241, 180},     // 3/8 rounds up
      {300, 200, Layout::Rgb, 120, 263, 175},     // 7/8
      {250, 160, Layout::Rgb, 120, 250, 160},     // no smaller scale is big enough
      {100, 50, Layout::Rgb, 120, 100, 50},       // enlarged thumbnail: full size
      {4000, 3000, Layout::Rgb, 120, 500, 375},   // a 12-megapixel photo: 1/8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto jpeg = encode_jpeg(photo(c.w, c.h, c.layout), 92);
    ASSERT_TRUE(jpeg.ok());
    const fs::path p = dir_.path() / "photo.jpg";
    write_bytes(p, *jpeg);
    const Compared r = compare_thumbnails(p, c.max_size);
    EXPECT_EQ(r.reduced_w, c.reduced_w);
    EXPECT_EQ(r.reduced_h, c.reduced_h);
    EXPECT_LE(r.mean_diff, 1.5);
    EXPECT_LE(r.max_diff, 24);
  }
}

TEST_F(HeadCheck, ReducedDecodeKeepsOrientationAndOtherFormatsDecodeWhole) {
  for (const char* name : {"orient_6.jpg", "orient_8.jpg", "orient_3.jpg", "cmyk.jpg"}) {
    SCOPED_TRACE(name);
    const Compared r = compare_thumbnails(fixture(name), 8);
    EXPECT_LE(r.mean_diff, 4.0);
  }
  for (const char* name : {"orient_6.png", "icc.webp"}) {
    SCOPED_TRACE(name);
    auto full = decode_image_file(fixture(name));
    auto boxed = decode_image_file_for_box(fixture(name), 4);
    ASSERT_TRUE(full.ok() && boxed.ok());
    EXPECT_EQ(boxed->image.px8, full->px8);
    EXPECT_EQ(boxed->full_width, full->width);
  }
}

}  // namespace
}  // namespace quorv
