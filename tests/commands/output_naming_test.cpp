// The naming rules of a run's files: stems, extensions, numbered names.
#include "commands/output_naming.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace quorv {
namespace {

// Each row pairs a path with the stem output_stem must give. A dotted name drops only its last
// extension, so "cat.final.jpeg" keeps "cat.final". Trailing "/" and "." components are skipped,
// so "/a/b/" gives "b". A path with no usable name, such as the root, "..", the empty string or a
// name that is not UTF-8, falls back to "output".
TEST(OutputNaming, StemsAndExtensions) {
  struct Case {
    const char* path;
    const char* stem;
  } stems[] = {
      {"/photos/cat.final.jpeg", "cat.final"},
      {"cat.png", "cat"},
      {"/a/.hidden", ".hidden"},
      {"/a/b/", "b"},
      {"/", "output"},
      {"/a/..", "output"},
      {"foo.", "foo"},
      {"a/./b.png/.", "b"},
      {"", "output"},
      {"/x/\xff.png", "output"},
      {"noext", "noext"},
  };
  for (const auto& c : stems)
    EXPECT_EQ(output_stem(c.path), c.stem) << c.path;
  // Only the exact lowercase names map to an extension of their own, with jpeg shortened to jpg.
  // Upper case, padding or an empty format all give png.
  struct Ext {
    const char* format;
    const char* ext;
  } exts[] = {{"jpg", "jpg"}, {"jpeg", "jpg"}, {"webp", "webp"}, {"png", "png"},
              {"JPG", "png"}, {"png ", "png"}, {"", "png"},      {"WEBP", "png"}};
  for (const auto& e : exts)
    EXPECT_EQ(output_extension(e.format), e.ext) << e.format;
  EXPECT_EQ(output_file_name("cat", "jpg"), "cat_matting.jpg");
  EXPECT_EQ(preview_file_name("cat"), "cat_preview.png");
  // Number 0 leaves the name unchanged. Any other number puts " (n)" before the last extension, or
  // at the end when there is none.
  EXPECT_EQ(numbered_file_name("cat_matting.jpg", 0), "cat_matting.jpg");
  EXPECT_EQ(numbered_file_name("cat.final_matting.png", 12), "cat.final_matting (12).png");
  EXPECT_EQ(numbered_file_name("noext", 1), "noext (1)");
}

// The stem rule's cases that the page's export suggestion is tested with too.
TEST(OutputNaming, StemsSharedWithThePage) {
  // The file holds [name, stem] pairs. Each name is checked bare and under a folder, except the
  // empty name: output_stem("/photos/") gives "photos", as the "/a/b/" row above shows, so that
  // check would not hold for it.
  const std::string path = std::string(QUORV_SOURCE_DIR) + "/contract/output_stems.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  const auto cases = nlohmann::json::parse(in);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto name = c.at(0).get<std::string>();
    EXPECT_EQ(output_stem(name), c.at(1).get<std::string>()) << name;
    if (!name.empty()) {
      EXPECT_EQ(output_stem("/photos/" + name), c.at(1).get<std::string>()) << name;
    }
  }
}

}  // namespace
}  // namespace quorv
