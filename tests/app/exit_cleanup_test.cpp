// The program's temporaries go on every way out: the signals that end it and its own exit.
// Each case runs in a child process, as the program would.
#include "app/exit_cleanup.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "app/fatal.hpp"
#include "support/temp_dir.hpp"
#include "util/fs.hpp"

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ExitCleanup, TemporariesGoOnEveryWayOut) {
  struct Case {
    const char* name;
    int signo;  // 0: the program's own exit
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"exit", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      install_exit_cleanup();
      auto half = AtomicFile::create(dir.path() / "p0_matting.png");
      const uint8_t data[] = {1, 2, 3};
      if (!half.ok() || !half->write(data).ok() || !half->finish().ok()) ::_exit(3);
      if (c.signo == 0) quick_exit_with(0);
      [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    if (c.signo != 0) {
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ASSERT_EQ(entries(dir.path()), 1u) << "the temporary exists while the program runs";
      ::kill(child, c.signo);
    }
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.signo != 0) {
      // The signal still ends the program the way it would have.
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signo);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(entries(dir.path()), 0u);
  }
}

}  // namespace
}  // namespace quorv::app
