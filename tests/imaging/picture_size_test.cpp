/*
 * Checks that picture_size reads a picture's width and height from PNG, JPEG, WebP, GIF and BMP
 * bytes, and gives nullopt for bytes it cannot size, and that picture_size_of_file does the same
 * from a path. PNG, JPEG and WebP inputs are made by the encoders from codec_test's photo, while
 * GIF and BMP heads are written byte by byte with bytes_of. The file test grows the file to a
 * terabyte past the picture, so the size must come from the file's head.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"
#include "imaging/picture_size.hpp"

namespace quorv {
namespace {

using namespace codec_test;
namespace fs = std::filesystem;

// Narrows each int to a byte, so character literals and hex values above 0x7f can share one list;
// a value outside 0..255 keeps only its low 8 bits.
std::vector<uint8_t> bytes_of(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list)
    out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(PictureSize, ReadFromTheContentOfEachFormat) {
  auto png = encode_png(photo(33, 17, Layout::Rgb), PngCompression::Fast);
  auto jpg = encode_jpeg(photo(641, 479, Layout::Rgb), 80);
  auto webp = encode_webp_lossless(photo(20, 30, Layout::Rgba));
  ASSERT_TRUE(png.ok() && jpg.ok() && webp.ok());
  // GIF: logical screen 300 x 200; BMP with a 40-byte header, 500 x -400 (top-down).
  const auto gif = bytes_of({'G', 'I', 'F', '8', '9', 'a', 0x2c, 0x01, 0xc8, 0x00});
  auto bmp = bytes_of({'B', 'M', 0, 0, 0, 0,    0,    0, 0, 0,    0,    0,    0,
                       0,   40,  0, 0, 0, 0xf4, 0x01, 0, 0, 0x70, 0xfe, 0xff, 0xff});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<PictureSize> size;
  } cases[] = {
      {"png", *png, PictureSize{33, 17}},
      {"jpeg", *jpg, PictureSize{641, 479}},
      {"webp", *webp, PictureSize{20, 30}},
      {"gif", gif, PictureSize{300, 200}},
      {"bmp", bmp, PictureSize{500, 400}},
      {"jpeg with EXIF", read_bytes(fixture("orient_6.jpg")), std::nullopt},
      {"zeros", std::vector<uint8_t>(4096, 0), std::nullopt},
      {"png cut in its header", std::vector<uint8_t>(png->begin(), png->begin() + 20),
       std::nullopt},
      {"empty", {}, std::nullopt},
  };
  // The fixture's size as the decoder sees it before turning it upright.
  auto fixture_jpeg = decode_jpeg(read_bytes(fixture("orient_6.jpg")));
  // The EXIF case's expected size cannot be written as a literal, so it is taken from the decoder,
  // and the test stops here if decoding fails.
  ASSERT_TRUE(fixture_jpeg.ok());
  // Index 5 is the "jpeg with EXIF" entry: its nullopt placeholder is replaced by the decoded
  // width and height swapped, so picture_size must report the stored dimensions, not the upright
  // ones; reordering the cases would move this onto the wrong entry.
  cases[5].size = PictureSize{fixture_jpeg->height, fixture_jpeg->width};
  for (const Case& c : cases) {
    EXPECT_EQ(picture_size(c.bytes), c.size) << c.what;
  }
}

TEST(PictureSize, OfAFileReadsOnlyItsHead) {
  testing::TempDir dir;
  const fs::path p = dir.path() / "big.jpg";
  auto jpg = encode_jpeg(photo(64, 48, Layout::Rgb), 80);
  ASSERT_TRUE(jpg.ok());
  write_bytes(p, *jpg);
  // The file now extends far beyond the JPEG's own bytes, but the picture's head is unchanged, so
  // 64 x 48 is still expected.
  fs::resize_file(p, uint64_t{1} << 40);  // a sparse terabyte after the picture
  EXPECT_EQ(picture_size_of_file(p), (PictureSize{64, 48}));
  // A path that does not exist and a path naming a directory both give nullopt rather than a size.
  EXPECT_EQ(picture_size_of_file(dir.path() / "missing.png"), std::nullopt);
  EXPECT_EQ(picture_size_of_file(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace quorv
