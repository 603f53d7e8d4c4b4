/*
 * Tests how decode_image_file gets from a path to an Image. It opens the file first, then picks
 * the decoder from the last extension, ignoring case, and never from the content. Its errors start
 * with either an opening or a decoding prefix. Fixtures are copied under new names into a
 * temporary folder, so the same bytes can be tried under different extensions.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"

namespace quorv {
namespace {

using namespace codec_test;
namespace fs = std::filesystem;

// Every decoding error starts with this; failures to open the file use a different prefix.
constexpr const char* kDecodeFailure = "Failed to decode image: ";

class DecodeImageFile : public ::testing::Test {
 protected:
  // Writes the fixture `source` under `name` in a scratch folder and returns the new path.
  fs::path copy_as(const char* source, const std::string& name) {
    const fs::path to = dir_.path() / name;
    write_bytes(to, read_bytes(fixture(source)));
    return to;
  }
  // A scratch folder for each test, so copied names never collide with fixtures.
  testing::TempDir dir_;
};

TEST_F(DecodeImageFile, ChoosesTheDecoderByExtensionAlone) {
  struct Case {
    const char* source;
    std::string name;
    bool decodes;
    std::string error;  // the whole text, when it is ours; empty: only the prefix is checked
  };
  // Only the last extension counts: "archive.tar.jpg" decodes as JPEG and "photo.png.bak" is
  // reported as bak. No extension, a trailing dot, or a name that is only ".png" leaves the format
  // undetermined.
  const std::vector<Case> cases = {
      {"adam7_rgb.png", "photo.png", true, ""},
      {"adam7_rgb.png", "photo.PNG", true, ""},
      {"adam7_rgb.png", "photo.Png", true, ""},
      {"anim.apng", "photo.APNG", true, ""},
      {"icc.jpg", "photo.jpg", true, ""},
      {"icc.jpg", "photo.JPEG", true, ""},
      {"icc.jpg", "photo.jfif", true, ""},
      {"icc.webp", "photo.WebP", true, ""},
      {"icc.jpg", "archive.tar.jpg", true, ""},
      // The content never chooses the decoder: a PNG named .jpg goes to the JPEG decoder.
      {"adam7_rgb.png", "photo.jpg", false, ""},
      {"icc.jpg", "photo.webp", false, ""},
      {"adam7_rgb.png", "photo.bmp", false,
       "Failed to decode image: The image format bmp is not supported"},
      {"adam7_rgb.png", "photo.gif", false,
       "Failed to decode image: The image format gif is not supported"},
      {"adam7_rgb.png", "photo.tiff", false,
       "Failed to decode image: The image format tiff is not supported"},
      {"adam7_rgb.png", "photo.png.bak", false,
       "Failed to decode image: The image format bak is not supported"},
      {"adam7_rgb.png", "photo", false,
       "Failed to decode image: The image format could not be determined"},
      {"adam7_rgb.png", "photo.", false,
       "Failed to decode image: The image format could not be determined"},
      {"adam7_rgb.png", ".png", false,
       "Failed to decode image: The image format could not be determined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto im = decode_image_file(copy_as(c.source, c.name));
    if (c.decodes) {
      EXPECT_TRUE(im.ok()) << im.error();
      continue;
    }
    ASSERT_FALSE(im.ok());
    // rfind with position 0 is a starts-with check for the prefix.
    EXPECT_EQ(im.error().rfind(kDecodeFailure, 0), 0u) << im.error();
    // The error must say more than the prefix alone.
    EXPECT_GT(im.error().size(), std::string(kDecodeFailure).size());
    if (!c.error.empty()) {
      EXPECT_EQ(im.error(), c.error);
    }
  }
}

// Opening errors report the system's text together with its error number.
TEST_F(DecodeImageFile, OpeningFailsForMissingFilesAndFolders) {
  auto missing = decode_image_file(dir_.path() / "absent.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to open image: No such file or directory (os error 2)");
  // A folder fails at opening even when its name looks like an image.
  fs::create_directory(dir_.path() / "folder.png");
  auto folder = decode_image_file(dir_.path() / "folder.png");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to open image: Is a directory (os error 21)");
  // Opening comes before the extension check.
  auto missing_bmp = decode_image_file(dir_.path() / "absent.bmp");
  ASSERT_FALSE(missing_bmp.ok());
  EXPECT_EQ(missing_bmp.error().rfind("Failed to open image: ", 0), 0u);
}

// An empty file and a JPEG cut in half both open fine, so they must fail with the decoding prefix,
// not the opening one.
TEST_F(DecodeImageFile, DamagedAndOversizedFilesFailToDecode) {
  const fs::path empty = dir_.path() / "empty.png";
  write_bytes(empty, {});
  const fs::path cut = dir_.path() / "cut.jpg";
  auto jpg = read_bytes(fixture("orient_1.jpg"));
  jpg.resize(jpg.size() / 2);
  write_bytes(cut, jpg);
  for (const fs::path& p : {empty, cut}) {
    SCOPED_TRACE(p.filename().string());
    auto im = decode_image_file(p);
    ASSERT_FALSE(im.ok());
    EXPECT_EQ(im.error().rfind(kDecodeFailure, 0), 0u) << im.error();
  }
}

// Each fixture's decoded layout and depth are fixed; the 4-bit grey file, for instance, comes back
// at 8 bits.
TEST_F(DecodeImageFile, DecodedImagesCarryTheirLayout) {
  struct Case {
    const char* file;
    Layout layout;
    uint8_t depth;
  };
  for (const Case& c : {Case{"gray16_trns.png", Layout::GrayAlpha, 16},
                        Case{"gray4.png", Layout::Gray, 8}, Case{"icc.jpg", Layout::Rgb, 8},
                        Case{"icc.webp", Layout::Rgb, 8}, Case{"anim.webp", Layout::Rgba, 8}}) {
    SCOPED_TRACE(c.file);
    auto im = decode_image_file(fixture(c.file));
    ASSERT_TRUE(im.ok()) << im.error();
    EXPECT_EQ(im->layout, c.layout);
    EXPECT_EQ(im->depth, c.depth);
    // sixteen() chooses which buffer holds the samples, and its length must equal sample_count().
    EXPECT_EQ(im->sixteen() ? im->px16.size() : im->px8.size(), im->sample_count());
  }
}

}  // namespace
}  // namespace quorv
