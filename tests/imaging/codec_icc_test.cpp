#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"

namespace quorv {
namespace {

using namespace codec_test;

struct Format {
  const char* name;
  std::function<Result<std::vector<uint8_t>>(const Image&)> encode;
  std::function<Result<Image>(std::span<const uint8_t>)> decode;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> all = {
      {"png", [](const Image& im) { return encode_png(im, PngCompression::Fast); }, decode_png},
      {"jpeg", [](const Image& im) { return encode_jpeg(im, 90); }, decode_jpeg},
      {"webp", [](const Image& im) { return encode_webp_lossless(im); }, decode_webp},
  };
  return all;
}

std::vector<uint8_t> profile_of_space(const char* space) {
  auto icc = read_bytes(fixture("srgb.icc"));
  std::memcpy(&icc[16], space, 4);
  return icc;
}

TEST(IccProfiles, AnRgbProfileTravelsWithColourImagesInEveryFormat) {
  const auto srgb = read_bytes(fixture("srgb.icc"));
  for (const auto& f : formats()) {
    SCOPED_TRACE(f.name);
    Image im = photo(24, 16, Layout::Rgb);
    im.icc = srgb;
    auto bytes = f.encode(im);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto back = f.decode(*bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->icc, srgb);
  }
}

TEST(IccProfiles, AProfileOfAnotherColourSpaceIsNotWritten) {
  // A CMYK profile left on pixels that are now RGB, and a truncated profile.
  for (const auto& profile : {profile_of_space("CMYK"), std::vector<uint8_t>(100, 7)}) {
    for (const auto& f : formats()) {
      SCOPED_TRACE(f.name);
      Image im = photo(24, 16, Layout::Rgba);
      im.icc = profile;
      auto bytes = f.encode(im);
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      auto back = f.decode(*bytes);
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_TRUE(back->icc.empty());
    }
  }
  // An RGB profile does not describe grey pixels (PNG and JPEG keep them grey).
  for (const auto& f : formats()) {
    if (std::string(f.name) == "webp") continue;
    SCOPED_TRACE(f.name);
    Image im = photo(24, 16, Layout::Gray);
    im.icc = read_bytes(fixture("srgb.icc"));
    auto back = f.decode(*f.encode(im));
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back->icc.empty());
  }
}

TEST(IccProfiles, DecodingDropsAProfileThatDoesNotDescribeThePixels) {
  // A JPEG whose embedded profile claims CMYK while its pixels are YCbCr (decoded as RGB).
  auto jpg = read_bytes(fixture("icc.jpg"));
  bool patched = false;
  for (size_t i = 0; i + 20 < jpg.size(); ++i) {
    if (std::memcmp(&jpg[i], "ICC_PROFILE", 12) == 0) {
      std::memcpy(&jpg[i + 14 + 16], "CMYK", 4);  // 12-byte tag, 2 part bytes, then the profile
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  auto im = decode_jpeg(jpg);
  ASSERT_TRUE(im.ok()) << im.error();
  EXPECT_EQ(im->layout, Layout::Rgb);
  EXPECT_TRUE(im->icc.empty());
}

}  // namespace
}  // namespace quorv
