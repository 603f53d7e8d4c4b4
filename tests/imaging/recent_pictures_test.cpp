// Pictures kept as samples after they were written: answered only while their file is as it
// was, never with a colour profile, and no more than the capacity.
#include "imaging/recent_pictures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "codec_test_util.hpp"

namespace quorv {
namespace {

namespace fs = std::filesystem;
using codec_test::photo;
using codec_test::write_bytes;

class RecentPicturesTest : public ::testing::Test {
 protected:
  // Writes `bytes` bytes of value 1 under the fixture's temporary directory and returns the path
  // as the string that remember and find take; the bytes are not a valid picture, so these tests
  // depend on the file's state, not on its content decoding.
  std::string written(const std::string& name, size_t bytes = 100) {
    const fs::path p = dir_.path() / name;
    write_bytes(p, std::vector<uint8_t>(bytes, 1));
    return p.string();
  }
  testing::TempDir dir_;
};

TEST_F(RecentPicturesTest, AnswersTheSamplesAsRgbaWhileTheFileIsUnchanged) {
  RecentPictures recent(4);
  const Image rgb = photo(3, 2, Layout::Rgb);
  const std::string path = written("a_preview.png");
  recent.remember(path, rgb);
  auto found = recent.find(path);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->width, 3u);
  EXPECT_EQ(found->height, 2u);
  // An RGB source comes back as four samples per pixel: 3 x 2 pixels give 24 bytes, with red
  // copied from the first of each three input samples and alpha set to an opaque 255.
  ASSERT_EQ(found->rgba->size(), 3u * 2 * 4);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*found->rgba)[i * 4], rgb.px8[i * 3]);
    EXPECT_EQ((*found->rgba)[i * 4 + 3], 255);
  }
  // A file that exists but was never remembered is not found.
  EXPECT_FALSE(recent.find(written("other.png")).has_value());
}

TEST_F(RecentPicturesTest, AFileChangedSinceIsNotAnsweredFromMemory) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const fs::path& dir);
  };
  // In each case the path no longer holds the file remember saw; "replaced by another file" puts
  // the same 100 bytes of value 1 there, so size and content alone cannot show the change.
  const Case cases[] = {
      {"rewritten",
       [](const std::string& p, const fs::path&) { write_bytes(p, std::vector<uint8_t>(101, 2)); }},
      {"replaced by another file",
       [](const std::string& p, const fs::path& dir) {
         write_bytes(dir / "new.png", std::vector<uint8_t>(100, 1));
         fs::rename(dir / "new.png", p);
       }},
      {"removed", [](const std::string& p, const fs::path&) { fs::remove(p); }},
      {"made a folder",
       [](const std::string& p, const fs::path&) {
         fs::remove(p);
         fs::create_directory(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own cache, so one case's entry cannot affect the next.
    RecentPictures recent(4);
    const std::string path = written(std::string(c.what) + ".png");
    recent.remember(path, photo(2, 2, Layout::Rgba));
    ASSERT_TRUE(recent.find(path).has_value());
    c.change(path, dir_.path());
    EXPECT_FALSE(recent.find(path).has_value());
  }
}

TEST_F(RecentPicturesTest, KeepsNoPictureWithAColourProfileOrWithoutAFile) {
  RecentPictures recent(4);
  Image profiled = photo(2, 2, Layout::Rgb);
  // Giving the image any ICC bytes is enough for remember to keep nothing for this path.
  profiled.icc = {1, 2, 3};
  const std::string path = written("p3.png");
  recent.remember(path, profiled);
  EXPECT_FALSE(recent.find(path).has_value());
  const std::string missing = (dir_.path() / "never_written.png").string();
  // No file was ever written at this path, so remember keeps nothing even though the samples are
  // valid.
  recent.remember(missing, photo(2, 2, Layout::Rgb));
  EXPECT_FALSE(recent.find(missing).has_value());
}

TEST_F(RecentPicturesTest, KeepsTheLastOnesUpToItsCapacity) {
  RecentPictures recent(2);
  const std::string a = written("a.png"), b = written("b.png"), c = written("c.png");
  recent.remember(a, photo(1, 1, Layout::Rgb));
  recent.remember(b, photo(1, 1, Layout::Rgb));
  // The same path again takes the place of its old picture, not a second one.
  recent.remember(a, photo(2, 1, Layout::Rgb));
  EXPECT_EQ(recent.find(a)->width, 2u);
  EXPECT_TRUE(recent.find(b).has_value());
  recent.remember(c, photo(1, 1, Layout::Rgb));
  // The capacity is 2 and a and b are held, so adding c drops b. It drops b even though b was
  // found after a, so the order comes from remember calls, and the second remember of a counts as
  // the newest.
  EXPECT_FALSE(recent.find(b).has_value());
  EXPECT_TRUE(recent.find(a).has_value());
  EXPECT_TRUE(recent.find(c).has_value());
}

}  // namespace
}  // namespace quorv
