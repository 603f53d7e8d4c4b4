#include "util/fs.hpp"
#include "util/debug_text.hpp"
#include "util/temp_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A finished temporary holding `text`, for `target`.
Result<AtomicFile> finished_file(const fs::path& target, std::string_view text, bool fresh) {
  auto f = fresh ? AtomicFile::create_new(target) : AtomicFile::create(target);
  if (!f) return f;
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (auto w = f->write(bytes); !w) return std::move(w).take_error();
  if (auto d = f->finish(); !d) return std::move(d).take_error();
  return f;
}

// Either both files are in place or neither target changed: a folder in the way of the
// second takes back the first, whether the first replaced a file or made a new one.
TEST_F(FsTest, FilesPlacedTogetherAllOrNone) {
  struct Case {
    const char* name;
    bool first_exists;
  } cases[] = {{"replacing", true}, {"new", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path a = dir_ / "a.png";
    const fs::path b = dir_ / "b.png";
    if (c.first_exists) std::ofstream(a) << "old a";
    std::ofstream(b) << "old b";
    auto fa = finished_file(a, "new a", false);
    auto fb = finished_file(b, "new b", false);
    ASSERT_TRUE(fa.ok() && fb.ok());
    // The second name becomes a folder after its temporary was made.
    fs::remove(b);
    fs::create_directory(b);
    AtomicFile* both[] = {&*fa, &*fb};
    auto failure = place_together(both);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->index, 1u);
    EXPECT_EQ(failure->text, "Is a directory (os error 21)");
    if (c.first_exists) {
      EXPECT_EQ(slurp(a), "old a");
    } else {
      EXPECT_FALSE(fs::exists(a));
    }
    fs::remove(b);
    std::ofstream(b) << "old b";
    ASSERT_FALSE(place_together(both).has_value());
    EXPECT_EQ(slurp(a), "new a");
    EXPECT_EQ(slurp(b), "new b");
    EXPECT_EQ(entries(), 2u) << "the replaced files and the temporaries are gone";
  }
}

TEST_F(FsTest, PlacingIfFreeTakesNoNameThatExists) {
  const fs::path a = dir_ / "a.png";
  const fs::path b = dir_ / "b.png";
  auto fa = finished_file(a, "mine a", true);
  auto fb = finished_file(b, "mine b", true);
  ASSERT_TRUE(fa.ok() && fb.ok());
  std::ofstream(b) << "theirs";  // taken after the name was chosen
  AtomicFile* both[] = {&*fa, &*fb};
  auto placed = place_if_free(both);
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_FALSE(*placed);
  EXPECT_FALSE(fs::exists(a)) << "the first name is given back";
  EXPECT_EQ(slurp(b), "theirs");

  fa->retarget(dir_ / "a (1).png");
  fb->retarget(dir_ / "b (1).png");
  placed = place_if_free(both);
  ASSERT_TRUE(placed.ok() && *placed);
  EXPECT_EQ(slurp(dir_ / "a (1).png"), "mine a");
  EXPECT_EQ(slurp(dir_ / "b (1).png"), "mine b");
  EXPECT_EQ(entries(), 3u);
}

TEST(TempFiles, NamePattern) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".p0_matting.png.part-a1B2c3", true},
      {".x.part-000000", true},
      {"p0_matting.png.part-a1B2c3", false},  // no leading dot
      {".p0_matting.png.part-a1B2c", false},  // five characters
      {".p0_matting.png.part-a1B2c3d", false},
      {".p0_matting.png.part-a1B2c!", false},
      {".part-a1B2c3", false},  // no name
      {".p0.png.prt-a1B2c3", false},
      {"p0_matting.png", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(temp_files::is_temporary_name(c.name), c.temporary) << c.name;
  EXPECT_EQ(temp_files::prefix_for("/out/cat_matting.png"), ".cat_matting.png.part-");
}

// Names up to the file system's limit of 255 bytes can be written: a temporary's name is no
// longer than its target's, in bytes or in characters, and still has the pattern the sweep
// knows.
TEST_F(FsTest, NamesOfEveryLegalLengthCanBeWritten) {
  const auto cats = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += "\u732b";  // 猫, three bytes
    return text;
  };
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"short", "cat_matting.png"},
      {"243 bytes", std::string(231, 'a') + "_matting.png"},
      {"255 bytes", std::string(243, 'a') + "_matting.png"},
      {"78 Chinese characters", cats(78) + "_matting.png"},
      {"255 bytes of Chinese", cats(81) + "_matting.png"},
      {"255 bytes, 13 bytes less ends inside a character", "a" + cats(81) + "_matting.pn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.file.size(), 255u);
    const std::string temp = temp_files::prefix_for(dir_ / c.file) + "a1B2c3";
    EXPECT_TRUE(temp_files::is_temporary_name(temp)) << temp;
    EXPECT_TRUE(is_valid_utf8(temp)) << temp;
    const auto characters = [](const std::string& text) {
      return std::count_if(text.begin(), text.end(), [](char b) { return (b & 0xC0) != 0x80; });
    };
    EXPECT_LE(temp.size(), std::max<size_t>(c.file.size(), 128));
    EXPECT_LE(characters(temp), std::max<ptrdiff_t>(characters(c.file), 128));
    const uint8_t data[] = {'o', 'k'};
    auto written = write_file_atomically(dir_ / c.file, data);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(slurp(dir_ / c.file), "ok");
    EXPECT_EQ(entries(), 1u);
    fs::remove(dir_ / c.file);
  }
}

// Only files with our temporaries' names that no process holds go; a temporary being written
// (by this or another running process: the lock is the same) and everything else stay.
TEST_F(FsTest, StaleTemporariesAreSweptAndNothingElse) {
  const char* stale = ".p0_matting.png.part-AbC123";
  std::ofstream(dir_ / stale) << "";
  const char* kept_names[] = {"p0_matting.png", ".p0_matting.png.part-x", "notes.part-abcdef",
                              ".keep.png.part-abcdef.bak"};
  for (const char* name : kept_names)
    std::ofstream(dir_ / name) << "user";
  fs::create_directory(dir_ / ".dir.png.part-abcdef");
  fs::create_symlink(dir_ / "p0_matting.png", dir_ / ".link.png.part-abcdef");
  auto live = AtomicFile::create(dir_ / "live.png");
  ASSERT_TRUE(live.ok());
  const size_t before = entries();

  EXPECT_EQ(temp_files::remove_stale(dir_), 1u);
  EXPECT_FALSE(fs::exists(dir_ / stale));
  EXPECT_EQ(entries(), before - 1);
  for (const char* name : kept_names)
    EXPECT_EQ(slurp(dir_ / name), "user") << name;

  const uint8_t data[] = {'o', 'k'};
  ASSERT_TRUE(live->write(data).ok());
  ASSERT_TRUE(live->commit().ok()) << "the live temporary survived the sweep";
  EXPECT_EQ(slurp(dir_ / "live.png"), "ok");
}

// The end of the program removes the temporaries still being written and refuses new ones.
// In a child process: the list is the whole process's.
TEST_F(FsTest, EndingRemovesLiveTemporaries) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto f = AtomicFile::create(dir_ / "half.png");
    const uint8_t data[] = {1, 2, 3};
    const bool written = f.ok() && f->write(data).ok();
    temp_files::remove_live();
    const bool gone = std::distance(fs::directory_iterator(dir_), {}) == 0;
    const bool refused = !AtomicFile::create(dir_ / "later.png").ok();
    const bool not_placed = !f->commit().ok() && !fs::exists(dir_ / "half.png");
    ::_exit(written && gone && refused && not_placed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace quorv
