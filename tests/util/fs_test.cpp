#include "util/fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace quorv {
namespace {
namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quorv-fs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t entries() const { return std::distance(fs::directory_iterator(dir_), {}); }
  fs::path dir_;
};

TEST_F(FsTest, AtomicWriteReplacesOnlyWhenCommitted) {
  const fs::path target = dir_ / "out.png";
  std::ofstream(target) << "old";
  {
    auto f = AtomicFile::create(target);
    ASSERT_TRUE(f.ok()) << f.error();
    const uint8_t data[] = {'n', 'e', 'w'};
    ASSERT_TRUE(f->write(data).ok());
    // Abandoned without commit: the old file stays and no temporary is left behind.
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(), 1u);

  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_TRUE(write_file_atomically(target, data).ok());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsTest, ReplacingKeepsPermissionsAndWritesThroughLinks) {
  const fs::path real = dir_ / "real.png";
  std::ofstream(real) << "old";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = dir_ / "link.png";
  fs::create_symlink(real, link);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_TRUE(write_file_atomically(link, data).ok());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(slurp(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FsTest, TargetThatCannotBeOpenedIsRefusedUpFront) {
  const fs::path target = dir_ / "taken";
  fs::create_directory(target);
  auto f = AtomicFile::create(target);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "Is a directory (os error 21)");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsTest, CopyAndReadReportSystemErrors) {
  const fs::path src = dir_ / "a.bin";
  std::ofstream(src, std::ios::binary) << std::string("\0\1\2", 3);
  ASSERT_TRUE(copy_file_atomically(src, dir_ / "b.bin").ok());
  EXPECT_EQ(slurp(dir_ / "b.bin"), std::string("\0\1\2", 3));

  auto missing = copy_file_atomically(dir_ / "nope", dir_ / "c.bin");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir_ / "c.bin"));

  auto folder = read_whole_file(dir_);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  auto bytes = read_whole_file(src);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->size(), 3u);
}

// The size the file system reports is only a hint: files that report none (procfs), empty
// files and files larger than any one read all come back whole.
TEST_F(FsTest, ReadWholeFileDoesNotTrustTheReportedSize) {
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 131 % 251);
  std::ofstream(dir_ / "big.bin", std::ios::binary) << big;
  std::ofstream(dir_ / "empty.bin", std::ios::binary).flush();
  struct Case {
    fs::path path;
    std::string expected;
  };
  const Case cases[] = {
      {dir_ / "big.bin", big},
      {dir_ / "empty.bin", ""},
      {"/proc/self/cmdline", slurp("/proc/self/cmdline")},
  };
  for (const Case& c : cases) {
    auto bytes = read_whole_file(c.path);
    ASSERT_TRUE(bytes.ok()) << c.path << ": " << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.expected) << c.path;
  }
  EXPECT_FALSE(cases[2].expected.empty());
}

// A new file gets what a plain create would give it: 0666 less the umask (the temporary
// file behind it is not left at a private 0600).
TEST_F(FsTest, NewFilesTakeTheirPermissionsFromTheUmask) {
  struct Case {
    mode_t umask;
    fs::perms expected;
  };
  using P = fs::perms;
  const Case cases[] = {
      {022, P::owner_read | P::owner_write | P::group_read | P::others_read},
      {027, P::owner_read | P::owner_write | P::group_read},
      {077, P::owner_read | P::owner_write},
  };
  const mode_t before = ::umask(022);
  for (const Case& c : cases) {
    ::umask(c.umask);
    const fs::path target = dir_ / ("new-" + std::to_string(c.umask));
    const uint8_t data[] = {1, 2, 3};
    ASSERT_TRUE(write_file_atomically(target, data).ok());
    EXPECT_EQ(fs::status(target).permissions() & P::all, c.expected) << std::oct << c.umask;
  }
  ::umask(before);
}

}  // namespace
}  // namespace quorv
