#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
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

// A second window started while the first still shows results from the cache leaves them;
// the next start with no window running empties the folder. Each window is a process.
TEST(ResultCache, AWindowStillRunningKeepsItsResults) {
  TempDir home;
  const fs::path results = home.path() / "com.quorv.studio" / "results";
  fs::create_directories(results);
  // A start in a process of its own: exit code 0 once empty_result_cache has run; with
  // `stay`, it then waits (a window still running) until killed.
  const auto start_window = [&](bool stay, int ready_fd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
    empty_result_cache();
    if (!stay) ::_exit(0);
    [[maybe_unused]] auto n = ::write(ready_fd, "r", 1);
    for (;;)
      ::pause();
  };
  const auto ended = [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid;
  };
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = start_window(true, ready[1]);
  ASSERT_GT(first, 0);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  std::ofstream(results / "cat_matting.png") << "shown by the first window";

  ASSERT_TRUE(ended(start_window(false, -1)));
  EXPECT_TRUE(fs::exists(results / "cat_matting.png")) << "the second start emptied the cache";

  ::kill(first, SIGKILL);
  ASSERT_TRUE(ended(first));
  ASSERT_TRUE(ended(start_window(false, -1)));
  EXPECT_TRUE(fs::is_directory(results));
  EXPECT_TRUE(fs::is_empty(results)) << "with no window running, a start empties it";
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace quorv::app
