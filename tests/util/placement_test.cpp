// Pairs of files put in place by several processes, and by a process that ends half-way, and
// the journal that lets a sweep complete such a pair. The cases with processes run their
// placements in child processes: a crash is a child's _exit at the seam between two renames,
// and a slow disk is a child held at that seam.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "util/fs.hpp"
#include "util/placement_journal.hpp"
#include "util/temp_files.hpp"

namespace quorv {
namespace {
namespace fs = std::filesystem;

class PlacementTest : public ::testing::Test {
 protected:
  void TearDown() override { set_after_placing_one(nullptr); }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t entries() const { return std::distance(fs::directory_iterator(dir_), {}); }
  fs::path output() const { return dir_ / "cat_matting.png"; }
  fs::path preview() const { return dir_ / "cat_preview.png"; }
  testing::TempDir tmp_;
  fs::path dir_ = tmp_.path();
};

// A finished temporary holding `text`, for `target`.
Result<AtomicFile> finished_file(const fs::path& target, std::string_view text, bool fresh) {
  auto f = fresh ? AtomicFile::create_new(target) : AtomicFile::create(target);
  if (!f) return f;
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (auto w = f->write(bytes); !w) return std::move(w).take_error();
  if (auto d = f->finish(); !d) return std::move(d).take_error();
  return f;
}

// Writes both files holding `text` and puts them in place; whether that succeeded.
bool place_pair(const fs::path& output, const fs::path& preview, std::string_view text,
                bool fresh) {
  auto a = finished_file(output, text, fresh);
  auto b = finished_file(preview, text, fresh);
  if (!a || !b) return false;
  AtomicFile* both[] = {&*a, &*b};
  if (fresh) {
    auto placed = place_if_free(both);
    return placed.ok() && *placed;
  }
  return !place_together(both).has_value();
}

// The descriptors a child held at the seam talks through.
int g_paused_fd = -1;
int g_go_fd = -1;
size_t g_crash_after = 0;

void pause_after_first(size_t index) {
  if (index != 0) return;
  [[maybe_unused]] ssize_t n = ::write(g_paused_fd, "p", 1);
  char byte = 0;
  n = ::read(g_go_fd, &byte, 1);  // until the test closes its end
}

void crash_at_seam(size_t index) {
  if (index == g_crash_after) ::_exit(0);
}

// Whether `pid` waits for a lock that another process holds.
bool waits_for_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, access, owner;
    words >> number >> arrow >> kind >> advisory >> access >> owner;
    if (arrow == "->" && owner == std::to_string(pid)) return true;
  }
  return false;
}

int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Window A is slowed between its two renames; window B places its pair meanwhile. Either B
// waits for A's pair to be whole or finishes first: the folder never keeps a result of one
// beside the preview of the other.
TEST_F(PlacementTest, TwoProcessesNeverMixTheirPairs) {
  std::ofstream(output()) << "old";
  std::ofstream(preview()) << "old";
  int paused[2];
  int go[2];
  ASSERT_EQ(::pipe(paused), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t a = ::fork();
  ASSERT_GE(a, 0);
  if (a == 0) {
    ::close(paused[0]);
    ::close(go[1]);
    g_paused_fd = paused[1];
    g_go_fd = go[0];
    set_after_placing_one(&pause_after_first);
    ::_exit(place_pair(output(), preview(), "A", false) ? 0 : 1);
  }
  ::close(paused[1]);
  ::close(go[0]);
  char byte = 0;
  ASSERT_EQ(::read(paused[0], &byte, 1), 1) << "window A did not reach the seam";

  const pid_t b = ::fork();
  ASSERT_GE(b, 0);
  if (b == 0) {
    ::close(go[1]);  // A goes on once the test closes the last write end
    ::close(paused[0]);
    ::_exit(place_pair(output(), preview(), "B", false) ? 0 : 1);
  }
  // B either ends or waits for A's lock; only then does A go on.
  int b_status = 0;
  bool b_ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!b_ended && !waits_for_lock(b) && std::chrono::steady_clock::now() < deadline) {
    b_ended = ::waitpid(b, &b_status, WNOHANG) == b;
    if (!b_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(go[1]);
  ::close(paused[0]);
  int a_status = 0;
  ASSERT_EQ(::waitpid(a, &a_status, 0), a);
  if (!b_ended) {
    ASSERT_EQ(::waitpid(b, &b_status, 0), b);
  }
  EXPECT_EQ(exit_code(a_status), 0);
  EXPECT_EQ(exit_code(b_status), 0);

  const std::string result = slurp(output());
  EXPECT_TRUE(result == "A" || result == "B") << result;
  EXPECT_EQ(slurp(preview()), result) << "the result of one window beside the other's preview";
  EXPECT_EQ(entries(), 2u);
}

// A process that ends between the renames of a pair (a crash, a kill) leaves, once the
// folder is swept at the next start, either the old pair or the new one, and no temporary.
TEST_F(PlacementTest, AnEndBetweenTheRenamesLeavesAWholePair) {
  struct Case {
    const char* name;
    bool fresh;  // numbered names that must be free, as without overwrite
    size_t crash_after;
  } cases[] = {
      {"replacing, after the first rename", false, 0},
      {"replacing, after the last rename", false, 1},
      {"at free names, after the first rename", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (!c.fresh) {
      std::ofstream(output()) << "old";
      std::ofstream(preview()) << "old";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_crash_after = c.crash_after;
      set_after_placing_one(&crash_at_seam);
      place_pair(output(), preview(), "new", c.fresh);
      ::_exit(1);  // the seam was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(exit_code(status), 0);

    temp_files::remove_stale(dir_);  // as the next start does
    const bool placed = fs::exists(output());
    EXPECT_EQ(fs::exists(preview()), placed);
    if (placed) {
      const std::string result = slurp(output());
      EXPECT_TRUE(result == "old" || result == "new") << result;
      EXPECT_EQ(slurp(preview()), result);
    }
    EXPECT_EQ(entries(), placed ? 2u : 0u) << "a temporary stayed";
  }
}

// A pair whose files reach one folder by two names (one through a link to the folder) is
// placed: the folder is locked once, not twice by the same process.
TEST_F(PlacementTest, OneFolderByTwoNamesIsLockedOnce) {
  fs::create_directory_symlink(dir_, dir_ / "via");
  auto a = finished_file(output(), "new", false);
  auto b = finished_file(dir_ / "via" / "cat_preview.png", "new", false);
  ASSERT_TRUE(a.ok() && b.ok());
  AtomicFile* both[] = {&*a, &*b};
  EXPECT_FALSE(place_together(both).has_value());
  EXPECT_EQ(slurp(output()), "new");
  EXPECT_EQ(slurp(preview()), "new");
}

// A journal names files inside its own folder only: anything else found under its name is no
// journal, and its recovery touches nothing.
TEST(PlacementJournal, OnlyPlainNamesInTheFolderAreRead) {
  using placement_journal::Entry;
  const Entry good{"cat_matting.png", ".cat_matting.png.part-a1B2c3", 2049, 77, false};
  const Entry pair[] = {good, {"cat_preview.png", ".cat_preview.png.part-x9Y8z7", 2049, 78, true}};
  auto read = placement_journal::from_text(placement_journal::to_text(pair));
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[1].target, "cat_preview.png");
  EXPECT_EQ((*read)[1].temp, ".cat_preview.png.part-x9Y8z7");
  EXPECT_EQ((*read)[1].ino, 78u);
  EXPECT_TRUE((*read)[1].if_free);

  struct Case {
    const char* name;
    Entry entry;
  } bad[] = {
      {"a target in another folder", {"../cat_matting.png", good.temp, 1, 2, false}},
      {"the parent folder", {"..", good.temp, 1, 2, false}},
      {"a temporary not of the pattern", {good.target, "notes.txt", 1, 2, false}},
      {"a temporary in another folder", {good.target, "x/.a.png.part-a1B2c3", 1, 2, false}},
      {"no target", {"", good.temp, 1, 2, false}},
  };
  for (const Case& c : bad) {
    const Entry one[] = {c.entry};
    EXPECT_FALSE(placement_journal::from_text(placement_journal::to_text(one))) << c.name;
  }
  const std::string text = placement_journal::to_text(pair);
  EXPECT_FALSE(placement_journal::from_text(text.substr(0, text.size() - 3))) << "cut short";
  EXPECT_FALSE(placement_journal::from_text("\x89PNG\r\n")) << "a picture";
}

}  // namespace
}  // namespace quorv
