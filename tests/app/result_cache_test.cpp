#include <gtest/gtest.h>

#include <fstream>

#include "app/result_cache.hpp"
#include "temp_dir.hpp"

namespace quorv::app {
namespace {

using app_test::TempDir;
namespace fs = std::filesystem;

TEST(ResultCache, EmptyingKeepsTheFolderAndSparesWhatLinksPointAt) {
  TempDir home;
  const fs::path cache = home.path() / "results";
  const fs::path outside = home.path() / "kept";
  fs::create_directories(cache / "nested" / "deeper");
  fs::create_directories(outside);
  std::ofstream(cache / "a_matting.png") << "x";
  std::ofstream(cache / "nested" / "deeper" / "b.png") << "y";
  std::ofstream(outside / "precious.png") << "z";
  fs::create_directory_symlink(outside, cache / "link");

  ASSERT_TRUE(empty_folder(cache));
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_TRUE(fs::is_empty(cache));
  EXPECT_TRUE(fs::exists(outside / "precious.png"));

  EXPECT_TRUE(empty_folder(home.path() / "missing")) << "nothing to empty is fine";
  std::ofstream(home.path() / "file") << "f";
  EXPECT_FALSE(empty_folder(home.path() / "file"));
  EXPECT_TRUE(fs::exists(home.path() / "file"));
}

}  // namespace
}  // namespace quorv::app
